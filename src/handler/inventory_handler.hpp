/*
 * Declares the HTTP endpoints for inventory records, stock adjustment and the low-stock and
 * zero-stock lists; each takes the request's context and returns nothing, so its answer has to go
 * out through that context.
 */
#pragma once
#include "http/context.hpp"
#include "service/inventory_service.hpp"
#include "validator/inventory_validator.hpp"

namespace pos::handler {

class InventoryHandler {
public:
    InventoryHandler(InventoryService& service, InventoryValidator& validator)
        : service_(service), validator_(validator) {}

    void CreateInventory(http::Context& c);
    void ListInventory(http::Context& c);
    void GetInventory(http::Context& c);
    void UpdateInventory(http::Context& c);
    void DeleteInventory(http::Context& c);
    void AdjustInventory(http::Context& c);
    void GetLowStockItems(http::Context& c);
    void GetZeroStockItems(http::Context& c);

private:
    // Both are held by reference and must outlive the handler.
    InventoryService& service_;
    InventoryValidator& validator_;
};

}  // namespace pos::handler
