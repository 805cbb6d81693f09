#include "service/inventory_service.hpp"

#include "constants/error_codes.hpp"

namespace pos::service {
namespace {

constexpr std::string_view kEntity = "inventory_service";

contract::Response Failed(const Error& e) {
    return contract::ErrorEnvelope(std::string(constants::kCodeInternal), std::string(kEntity), e.Message());
}

contract::InventoryResponse ToContract(const models::InventoryResponse& m) {
    return contract::InventoryResponse{m.id,           m.outlet_id,   m.product_id, m.quantity, m.reorder_level,
                                       m.is_low_stock, m.updated_at};
}

contract::Response One(const Result<models::InventoryResponse>& r) {
    if (!r) return Failed(r.error());
    return contract::Response::Success(ToContract(*r).ToJson());
}

contract::Response Many(const Result<std::vector<models::InventoryResponse>>& r) {
    if (!r) return Failed(r.error());
    OrderedJson arr = OrderedJson::array();
    for (const auto& m : *r) arr.push_back(ToContract(m).ToJson());
    return contract::Response::Success(std::move(arr));
}

}  // namespace

contract::Response InventoryServiceImpl::CreateInventory(const http::ContextInfo& info,
                                                         const contract::CreateInventoryRequest& req) {
    models::CreateInventoryRequest m{req.outlet_id, req.product_id, req.quantity, req.reorder_level};
    return One(inventory_.CreateInventory(info.OrganizationID, m));
}

contract::Response InventoryServiceImpl::ListInventory(const http::ContextInfo& info,
                                                       const contract::ListInventoryRequest& req) {
    db::Filters filters{{"organization_id", db::P(info.OrganizationID)}};
    if (req.outlet_id) filters.emplace_back("outlet_id", db::P(*req.outlet_id));
    if (req.product_id) filters.emplace_back("product_id", db::P(*req.product_id));
    if (req.category_id) filters.emplace_back("category_id", db::P(*req.category_id));
    if (req.low_stock_only.value_or(false)) filters.emplace_back("low_stock", db::P(true));
    if (req.zero_stock_only.value_or(false)) filters.emplace_back("zero_stock", db::P(true));
    if (!req.search.empty()) filters.emplace_back("search", db::P(req.search));

    auto list = inventory_.ListInventory(filters, req.page, req.limit);
    if (!list) return Failed(list.error());
    contract::ListInventoryResponse out;
    out.inventory.reserve(list->first.size());
    for (const auto& m : list->first) out.inventory.push_back(ToContract(m));
    out.total_count = list->second;
    out.page = req.page;
    out.limit = req.limit;
    out.total_pages = (out.total_count + req.limit - 1) / req.limit;
    return contract::Response::Success(out.ToJson());
}

contract::Response InventoryServiceImpl::GetInventoryByID(const http::ContextInfo& info, const Uuid& id) {
    return One(inventory_.GetInventoryByID(info.OrganizationID, id));
}

contract::Response InventoryServiceImpl::UpdateInventory(const http::ContextInfo& info, const Uuid& id,
                                                         const contract::UpdateInventoryRequest& req) {
    return One(inventory_.UpdateInventory(info.OrganizationID, id, {req.quantity, req.reorder_level}));
}

contract::Response InventoryServiceImpl::DeleteInventory(const http::ContextInfo& info, const Uuid& id) {
    if (auto ok = inventory_.DeleteInventory(info.OrganizationID, id); !ok) return Failed(ok.error());
    OrderedJson data = OrderedJson::object();
    data["message"] = "Inventory deleted successfully";
    return contract::Response::Success(std::move(data));
}

contract::Response InventoryServiceImpl::AdjustInventory(const http::ContextInfo& info,
                                                         const contract::AdjustInventoryRequest& req) {
    return One(inventory_.AdjustInventory(info.OrganizationID, req.product_id, req.outlet_id, {req.delta, req.reason}));
}

contract::Response InventoryServiceImpl::GetLowStockItems(const http::ContextInfo& info, const Uuid& outlet_id) {
    return Many(inventory_.GetLowStockItems(info.OrganizationID, outlet_id));
}

contract::Response InventoryServiceImpl::GetZeroStockItems(const http::ContextInfo& info, const Uuid& outlet_id) {
    return Many(inventory_.GetZeroStockItems(info.OrganizationID, outlet_id));
}

}  // namespace pos::service
