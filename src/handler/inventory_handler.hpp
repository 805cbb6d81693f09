/*
 * Declares the HTTP side of inventory: Mount wires it up, and the request methods check input with
 * validator_ before or instead of failing, then call stock_.
 */
#pragma once
#include "app/wire.hpp"
#include "http/context.hpp"
#include "processor/inventory_processor.hpp"
#include "validator/inventory_validator.hpp"

namespace pos::handler {

class InventoryHandler {
public:
    explicit InventoryHandler(processor::InventoryProcessor& stock) : stock_(stock) {}

    // Makes the slice and declares its routes.
    static void Mount(app::Wire& w);

    void CreateInventory(http::Context& c);
    void ListInventory(http::Context& c);
    void GetInventory(http::Context& c);
    void UpdateInventory(http::Context& c);
    void DeleteInventory(http::Context& c);
    void AdjustInventory(http::Context& c);
    void GetLowStockItems(http::Context& c);
    void GetZeroStockItems(http::Context& c);

private:
    // Held by reference: the handler neither makes nor frees the processor, which must outlive it.
    processor::InventoryProcessor& stock_;
    validator::InventoryValidator validator_;
};

}  // namespace pos::handler
