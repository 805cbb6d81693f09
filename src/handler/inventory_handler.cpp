/*
 * Serves the inventory endpoints: record create, read, update and delete, a filtered list, stock
 * adjustment, and the low and zero stock lists of one outlet. Each handler turns the body, query
 * or path into typed input, then gives the service's finished envelope to Reply with a log text
 * for either outcome. A failed bind, path id or validation is answered on the spot, and the
 * service is not called.
 */
#include "handler/inventory_handler.hpp"

#include "handler/reply.hpp"
#include "util/parse.hpp"

namespace pos::handler {
namespace {

constexpr std::string_view kHandler = "InventoryHandler";

// Reads the inventory record's own id; nullopt means the error reply is already written.
std::optional<Uuid> PathID(Reply& r) { return r.PathID("id", "Invalid inventory ID"); }
// Same contract as PathID, but for routes whose path names an outlet. The parameter name must
// match the one in the route.
std::optional<Uuid> OutletID(Reply& r) { return r.PathID("outlet_id", "Invalid outlet ID"); }

}  // namespace

void InventoryHandler::CreateInventory(http::Context& c) {
    Reply r(c, kHandler, "CreateInventory");
    auto req = r.Bind<contract::CreateInventoryRequest>();
    if (!req) return;
    // The dereference is valid because an unbound request has returned on the line before.
    if (auto bad = validator_.ValidateCreateInventoryRequest(&*req)) return r.Invalid(*bad);
    r.Envelope(service_.CreateInventory(r.ctx(), *req), "Failed to create inventory from service",
               "Successfully created inventory");
}

void InventoryHandler::ListInventory(http::Context& c) {
    Reply r(c, kHandler, "ListInventory");
    contract::ListInventoryRequest req;
    // Numbers that do not parse are skipped, which leaves the request's default for the validator
    // to judge.
    if (auto v = util::ParseInt(c.Query("page"))) req.page = *v;
    if (auto v = util::ParseInt(c.Query("limit"))) req.limit = *v;
    req.search = c.Query("search");
    // The three id filters are lenient too: a malformed outlet_id leaves its field at the default
    // and the list still runs, whereas the path ids of the other handlers are refused.
    if (auto v = Uuid::Parse(c.Query("outlet_id"))) req.outlet_id = *v;
    if (auto v = Uuid::Parse(c.Query("product_id"))) req.product_id = *v;
    if (auto v = Uuid::Parse(c.Query("category_id"))) req.category_id = *v;
    // The two stock flags are read independently, so a request may set both; nothing in this
    // function picks one over the other.
    if (auto v = util::ParseBool(c.Query("low_stock_only"))) req.low_stock_only = *v;
    if (auto v = util::ParseBool(c.Query("zero_stock_only"))) req.zero_stock_only = *v;
    // Has to follow the binding above, since it checks the request as the service will receive it.
    if (auto bad = validator_.ValidateListInventoryRequest(req)) return r.Invalid(*bad);
    r.Envelope(service_.ListInventory(r.ctx(), req), "Failed to list inventory from service",
               "Successfully listed inventory");
}

void InventoryHandler::GetInventory(http::Context& c) {
    Reply r(c, kHandler, "GetInventory");
    auto id = PathID(r);
    if (!id) return;
    r.Envelope(service_.GetInventoryByID(r.ctx(), *id), "Failed to get inventory from service",
               "Successfully retrieved inventory");
}

void InventoryHandler::UpdateInventory(http::Context& c) {
    Reply r(c, kHandler, "UpdateInventory");
    // Id first, then body, then validation: the first failure is the one reply the client gets.
    auto id = PathID(r);
    if (!id) return;
    auto req = r.Bind<contract::UpdateInventoryRequest>("Invalid request body");
    if (!req) return;
    if (auto bad = validator_.ValidateUpdateInventoryRequest(&*req)) return r.Invalid(*bad);
    r.Envelope(service_.UpdateInventory(r.ctx(), *id, *req), "Failed to update inventory from service",
               "Successfully updated inventory");
}

void InventoryHandler::DeleteInventory(http::Context& c) {
    Reply r(c, kHandler, "DeleteInventory");
    auto id = PathID(r);
    if (!id) return;
    r.Envelope(service_.DeleteInventory(r.ctx(), *id), "Failed to delete inventory from service",
               "Successfully deleted inventory");
}

void InventoryHandler::AdjustInventory(http::Context& c) {
    Reply r(c, kHandler, "AdjustInventory");
    // An adjustment carries everything in its body, so unlike an update it needs no path id.
    auto req = r.Bind<contract::AdjustInventoryRequest>();
    if (!req) return;
    if (auto bad = validator_.ValidateAdjustInventoryRequest(&*req)) return r.Invalid(*bad);
    r.Envelope(service_.AdjustInventory(r.ctx(), *req), "Failed to adjust inventory from service",
               "Successfully adjusted inventory");
}

void InventoryHandler::GetLowStockItems(http::Context& c) {
    Reply r(c, kHandler, "GetLowStockItems");
    // The outlet in the path is the only input, so there is no validator step after it parses.
    auto outlet_id = OutletID(r);
    if (!outlet_id) return;
    r.Envelope(service_.GetLowStockItems(r.ctx(), *outlet_id), "Failed to get low stock items from service",
               "Successfully retrieved low stock items");
}

void InventoryHandler::GetZeroStockItems(http::Context& c) {
    Reply r(c, kHandler, "GetZeroStockItems");
    auto outlet_id = OutletID(r);
    if (!outlet_id) return;
    // Differs from the low stock list just in the service call and the log texts.
    r.Envelope(service_.GetZeroStockItems(r.ctx(), *outlet_id), "Failed to get zero stock items from service",
               "Successfully retrieved zero stock items");
}

}  // namespace pos::handler
