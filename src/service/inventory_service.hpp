/*
 * Declares the inventory layer as two interfaces with one class between them. The upper interface,
 * in the handler namespace, answers in response envelopes; the lower one answers in results that
 * hold either contract data or an error. The implementation depends only on the lower interface
 * and converts from one form to the other, so either side can be replaced without touching its
 * neighbour. The caller's context travels through both as the first argument.
 */
#pragma once
#include <vector>

#include "contract/inventory_contract.hpp"
#include "contract/response.hpp"
#include "util/ctx.hpp"
#include "util/error.hpp"

namespace pos::service {

// What the inventory service needs from the processor. Each call is scoped to the caller's
// organization through the row's product (and the outlet where one is named): a row of another
// organization is answered as a missing one.
class InventoryProcessor {
public:
    // Virtual so that an implementation can be destroyed through a pointer to this interface.
    virtual ~InventoryProcessor() = default;
    virtual Result<contract::InventoryResponse> CreateInventory(
        const Ctx& ctx, const contract::CreateInventoryRequest& req) = 0;
    virtual Result<contract::ListInventoryResponse> ListInventory(
        const Ctx& ctx, const contract::ListInventoryRequest& req) = 0;
    virtual Result<contract::InventoryResponse> GetInventoryByID(const Ctx& ctx, const Uuid& id) = 0;
    virtual Result<contract::InventoryResponse> UpdateInventory(
        const Ctx& ctx, const Uuid& id, const contract::UpdateInventoryRequest& req) = 0;
    // Status reports only success or failure; the confirmation text for the client is added by the
    // service.
    virtual Status DeleteInventory(const Ctx& ctx, const Uuid& id) = 0;
    // Takes no separate row id, unlike an update: whatever identifies the stock to adjust has to
    // be in req.
    virtual Result<contract::InventoryResponse> AdjustInventory(
        const Ctx& ctx, const contract::AdjustInventoryRequest& req) = 0;
    // A plain vector, with no paging arguments: the outlet id is the only filter the service
    // passes.
    virtual Result<std::vector<contract::InventoryResponse>> GetLowStockItems(const Ctx& ctx,
                                                                              const Uuid& outlet_id) = 0;
    virtual Result<std::vector<contract::InventoryResponse>> GetZeroStockItems(const Ctx& ctx,
                                                                               const Uuid& outlet_id) = 0;
};

}  // namespace pos::service

namespace pos::handler {

// Each operation answers with a finished envelope.
class InventoryService {
public:
    virtual ~InventoryService() = default;
    // A processor failure does not come back as a separate error type here; it is already folded
    // into the Response, so the caller has to look inside the envelope to tell the outcomes apart.
    virtual contract::Response CreateInventory(const Ctx& ctx,
                                               const contract::CreateInventoryRequest& req) = 0;
    virtual contract::Response ListInventory(const Ctx& ctx, const contract::ListInventoryRequest& req) = 0;
    virtual contract::Response GetInventoryByID(const Ctx& ctx, const Uuid& id) = 0;
    virtual contract::Response UpdateInventory(const Ctx& ctx, const Uuid& id,
                                               const contract::UpdateInventoryRequest& req) = 0;
    virtual contract::Response DeleteInventory(const Ctx& ctx, const Uuid& id) = 0;
    virtual contract::Response AdjustInventory(const Ctx& ctx,
                                               const contract::AdjustInventoryRequest& req) = 0;
    virtual contract::Response GetLowStockItems(const Ctx& ctx, const Uuid& outlet_id) = 0;
    virtual contract::Response GetZeroStockItems(const Ctx& ctx, const Uuid& outlet_id) = 0;
};

}  // namespace pos::handler

namespace pos::service {

// Bridges the two interfaces and keeps no state besides the processor reference, so calls do not
// depend on earlier ones at this level.
class InventoryServiceImpl final : public handler::InventoryService {
public:
    // Explicit, so a processor is not silently converted into a service.
    explicit InventoryServiceImpl(InventoryProcessor& inventory) : inventory_(inventory) {}
    contract::Response CreateInventory(const Ctx& ctx, const contract::CreateInventoryRequest& req) override;
    contract::Response ListInventory(const Ctx& ctx, const contract::ListInventoryRequest& req) override;
    contract::Response GetInventoryByID(const Ctx& ctx, const Uuid& id) override;
    contract::Response UpdateInventory(const Ctx& ctx, const Uuid& id,
                                       const contract::UpdateInventoryRequest& req) override;
    contract::Response DeleteInventory(const Ctx& ctx, const Uuid& id) override;
    contract::Response AdjustInventory(const Ctx& ctx, const contract::AdjustInventoryRequest& req) override;
    contract::Response GetLowStockItems(const Ctx& ctx, const Uuid& outlet_id) override;
    contract::Response GetZeroStockItems(const Ctx& ctx, const Uuid& outlet_id) override;

private:
    // Not owned: the processor must outlive this object. Being a reference, it cannot be rebound,
    // which also rules out copy assignment of the service.
    InventoryProcessor& inventory_;
};

}  // namespace pos::service
