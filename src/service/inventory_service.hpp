#pragma once
#include <utility>
#include <vector>

#include "contract/inventory_contract.hpp"
#include "contract/response.hpp"
#include "db/query.hpp"
#include "http/context.hpp"
#include "models/inventory_model.hpp"
#include "util/error.hpp"

namespace pos::service {

// What the inventory service needs from the processor. The organization id scopes each call
// through the row's product (and the outlet where one is named): a row of another
// organization is answered as a missing one.
class InventoryProcessor {
public:
    virtual ~InventoryProcessor() = default;
    virtual Result<models::InventoryResponse> CreateInventory(const Uuid& organization_id,
                                                              const models::CreateInventoryRequest& req) = 0;
    virtual Result<std::pair<std::vector<models::InventoryResponse>, int64_t>> ListInventory(
        const db::Filters& filters, int64_t page, int64_t limit) = 0;
    virtual Result<models::InventoryResponse> GetInventoryByID(const Uuid& organization_id, const Uuid& id) = 0;
    virtual Result<models::InventoryResponse> UpdateInventory(const Uuid& organization_id, const Uuid& id,
                                                              const models::UpdateInventoryRequest& req) = 0;
    virtual Status DeleteInventory(const Uuid& organization_id, const Uuid& id) = 0;
    virtual Result<models::InventoryResponse> AdjustInventory(const Uuid& organization_id, const Uuid& product_id,
                                                              const Uuid& outlet_id,
                                                              const models::InventoryAdjustmentRequest& req) = 0;
    virtual Result<std::vector<models::InventoryResponse>> GetLowStockItems(const Uuid& organization_id,
                                                                            const Uuid& outlet_id) = 0;
    virtual Result<std::vector<models::InventoryResponse>> GetZeroStockItems(const Uuid& organization_id,
                                                                             const Uuid& outlet_id) = 0;
};

}  // namespace pos::service

namespace pos::handler {

// Each operation answers with a finished envelope.
class InventoryService {
public:
    virtual ~InventoryService() = default;
    virtual contract::Response CreateInventory(const http::ContextInfo& info,
                                               const contract::CreateInventoryRequest& req) = 0;
    virtual contract::Response ListInventory(const http::ContextInfo& info,
                                             const contract::ListInventoryRequest& req) = 0;
    virtual contract::Response GetInventoryByID(const http::ContextInfo& info, const Uuid& id) = 0;
    virtual contract::Response UpdateInventory(const http::ContextInfo& info, const Uuid& id,
                                               const contract::UpdateInventoryRequest& req) = 0;
    virtual contract::Response DeleteInventory(const http::ContextInfo& info, const Uuid& id) = 0;
    virtual contract::Response AdjustInventory(const http::ContextInfo& info,
                                               const contract::AdjustInventoryRequest& req) = 0;
    virtual contract::Response GetLowStockItems(const http::ContextInfo& info, const Uuid& outlet_id) = 0;
    virtual contract::Response GetZeroStockItems(const http::ContextInfo& info, const Uuid& outlet_id) = 0;
};

}  // namespace pos::handler

namespace pos::service {

class InventoryServiceImpl final : public handler::InventoryService {
public:
    explicit InventoryServiceImpl(InventoryProcessor& inventory) : inventory_(inventory) {}
    contract::Response CreateInventory(const http::ContextInfo& info,
                                       const contract::CreateInventoryRequest& req) override;
    contract::Response ListInventory(const http::ContextInfo& info, const contract::ListInventoryRequest& req) override;
    contract::Response GetInventoryByID(const http::ContextInfo& info, const Uuid& id) override;
    contract::Response UpdateInventory(const http::ContextInfo& info, const Uuid& id,
                                       const contract::UpdateInventoryRequest& req) override;
    contract::Response DeleteInventory(const http::ContextInfo& info, const Uuid& id) override;
    contract::Response AdjustInventory(const http::ContextInfo& info,
                                       const contract::AdjustInventoryRequest& req) override;
    contract::Response GetLowStockItems(const http::ContextInfo& info, const Uuid& outlet_id) override;
    contract::Response GetZeroStockItems(const http::ContextInfo& info, const Uuid& outlet_id) override;

private:
    InventoryProcessor& inventory_;
};

}  // namespace pos::service
