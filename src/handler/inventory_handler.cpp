#include "handler/inventory_handler.hpp"

#include "constants/error_codes.hpp"
#include "handler/catalog_handler_support.hpp"
#include "util/parse.hpp"

namespace pos::handler {

using catalog::CheckFailed;
using catalog::PathUuid;
using catalog::Reply;
using catalog::RequestFailed;

namespace {
constexpr std::string_view kInvalidInventory = "Invalid inventory ID";
constexpr std::string_view kInvalidOutlet = "Invalid outlet ID";
}  // namespace

void InventoryHandler::CreateInventory(http::Context& c) {
    constexpr std::string_view kMethod = "InventoryHandler::CreateInventory";
    auto info = http::FromRequestContext(c.values);
    auto req = binding::Bind<contract::CreateInventoryRequest>(c.request.body);
    if (!req)
        return RequestFailed(c, kMethod, "request binding failed", &req.error(), constants::kCodeMissingInput,
                             req.error().Message());
    if (auto bad = validator_.ValidateCreateInventoryRequest(&*req)) return CheckFailed(c, kMethod, *bad);
    Reply(c, service_.CreateInventory(info, *req), kMethod, "Failed to create inventory from service",
          "Successfully created inventory");
}

void InventoryHandler::ListInventory(http::Context& c) {
    constexpr std::string_view kMethod = "InventoryHandler::ListInventory";
    auto info = http::FromRequestContext(c.values);
    contract::ListInventoryRequest req;
    if (auto v = util::ParseInt(c.Query("page"))) req.page = *v;
    if (auto v = util::ParseInt(c.Query("limit"))) req.limit = *v;
    req.search = c.Query("search");
    if (auto v = Uuid::Parse(c.Query("outlet_id"))) req.outlet_id = *v;
    if (auto v = Uuid::Parse(c.Query("product_id"))) req.product_id = *v;
    if (auto v = Uuid::Parse(c.Query("category_id"))) req.category_id = *v;
    if (auto v = util::ParseBool(c.Query("low_stock_only"))) req.low_stock_only = *v;
    if (auto v = util::ParseBool(c.Query("zero_stock_only"))) req.zero_stock_only = *v;
    if (auto bad = validator_.ValidateListInventoryRequest(req)) return CheckFailed(c, kMethod, *bad);
    Reply(c, service_.ListInventory(info, req), kMethod, "Failed to list inventory from service",
          "Successfully listed inventory");
}

void InventoryHandler::GetInventory(http::Context& c) {
    constexpr std::string_view kMethod = "InventoryHandler::GetInventory";
    auto id = PathUuid(c, "id", kMethod, kInvalidInventory);
    if (!id) return;
    auto info = http::FromRequestContext(c.values);
    Reply(c, service_.GetInventoryByID(info, *id), kMethod, "Failed to get inventory from service",
          "Successfully retrieved inventory");
}

void InventoryHandler::UpdateInventory(http::Context& c) {
    constexpr std::string_view kMethod = "InventoryHandler::UpdateInventory";
    auto id = PathUuid(c, "id", kMethod, kInvalidInventory);
    if (!id) return;
    auto req = binding::Bind<contract::UpdateInventoryRequest>(c.request.body);
    if (!req)
        return RequestFailed(c, kMethod, "request binding failed", &req.error(), constants::kCodeMissingInput,
                             "Invalid request body");
    if (auto bad = validator_.ValidateUpdateInventoryRequest(&*req)) return CheckFailed(c, kMethod, *bad);
    auto info = http::FromRequestContext(c.values);
    Reply(c, service_.UpdateInventory(info, *id, *req), kMethod, "Failed to update inventory from service",
          "Successfully updated inventory");
}

void InventoryHandler::DeleteInventory(http::Context& c) {
    constexpr std::string_view kMethod = "InventoryHandler::DeleteInventory";
    auto id = PathUuid(c, "id", kMethod, kInvalidInventory);
    if (!id) return;
    auto info = http::FromRequestContext(c.values);
    Reply(c, service_.DeleteInventory(info, *id), kMethod, "Failed to delete inventory from service",
          "Successfully deleted inventory");
}

void InventoryHandler::AdjustInventory(http::Context& c) {
    constexpr std::string_view kMethod = "InventoryHandler::AdjustInventory";
    auto info = http::FromRequestContext(c.values);
    auto req = binding::Bind<contract::AdjustInventoryRequest>(c.request.body);
    if (!req)
        return RequestFailed(c, kMethod, "request binding failed", &req.error(), constants::kCodeMissingInput,
                             req.error().Message());
    if (auto bad = validator_.ValidateAdjustInventoryRequest(&*req)) return CheckFailed(c, kMethod, *bad);
    Reply(c, service_.AdjustInventory(info, *req), kMethod, "Failed to adjust inventory from service",
          "Successfully adjusted inventory");
}

void InventoryHandler::GetLowStockItems(http::Context& c) {
    constexpr std::string_view kMethod = "InventoryHandler::GetLowStockItems";
    auto outlet_id = PathUuid(c, "outlet_id", kMethod, kInvalidOutlet);
    if (!outlet_id) return;
    auto info = http::FromRequestContext(c.values);
    Reply(c, service_.GetLowStockItems(info, *outlet_id), kMethod, "Failed to get low stock items from service",
          "Successfully retrieved low stock items");
}

void InventoryHandler::GetZeroStockItems(http::Context& c) {
    constexpr std::string_view kMethod = "InventoryHandler::GetZeroStockItems";
    auto outlet_id = PathUuid(c, "outlet_id", kMethod, kInvalidOutlet);
    if (!outlet_id) return;
    auto info = http::FromRequestContext(c.values);
    Reply(c, service_.GetZeroStockItems(info, *outlet_id), kMethod, "Failed to get zero stock items from service",
          "Successfully retrieved zero stock items");
}

}  // namespace pos::handler
