/*
 * Turns HTTP requests on stock records into calls on the inventory processor and sends the outcome
 * back through Answer. Mount builds the processor, then the handler that refers to it, and ties
 * the routes to the handler's methods. A request method makes an Answer from its context and its
 * Op constant, reads the path id, query or body, and stops at the first input that is refused.
 * What passes goes to stock_, and Answer is called with the result. No method here assigns a
 * member, so requests share just stock_ and validator_.
 */
#include "handler/inventory_handler.hpp"

#include "constants/error_codes.hpp"
#include "handler/answer.hpp"
#include "util/parse.hpp"

namespace pos::handler {
namespace {

constexpr std::string_view kHandler = "InventoryHandler";
constexpr std::string_view kEntity = "inventory_service";
// The operation's own failures answer 900 with the service's entity, as they always have.
constexpr Op Envelope(std::string_view method, std::string_view failure, std::string_view success) {
    // Handler, family, code and entity are fixed here, so an operation sets itself apart by its
    // method name, failure line and success line. The texts arrive as string_views: pass literals,
    // which live as long as the constants.
    return {kHandler, method, Family::Envelope, constants::kCodeInternal, kEntity, failure, success};
}

constexpr Op kCreate =
    Envelope("CreateInventory", "Failed to create inventory from service", "Successfully created inventory");
constexpr Op kList =
    Envelope("ListInventory", "Failed to list inventory from service", "Successfully listed inventory");
constexpr Op kGet =
    Envelope("GetInventory", "Failed to get inventory from service", "Successfully retrieved inventory");
constexpr Op kUpdate =
    Envelope("UpdateInventory", "Failed to update inventory from service", "Successfully updated inventory");
constexpr Op kDelete =
    Envelope("DeleteInventory", "Failed to delete inventory from service", "Successfully deleted inventory");
constexpr Op kAdjust =
    Envelope("AdjustInventory", "Failed to adjust inventory from service", "Successfully adjusted inventory");
constexpr Op kLow = Envelope("GetLowStockItems", "Failed to get low stock items from service",
                             "Successfully retrieved low stock items");
constexpr Op kZero = Envelope("GetZeroStockItems", "Failed to get zero stock items from service",
                              "Successfully retrieved zero stock items");

// An empty result means the request is over: the callers return without writing a reply of their
// own. The name "id" has to match ":id" in the routes of Mount.
std::optional<Uuid> PathID(Answer& a) { return a.PathID("id", "Invalid inventory ID"); }
std::optional<Uuid> OutletID(Answer& a) { return a.PathID("outlet_id", "Invalid outlet ID"); }

}  // namespace

void InventoryHandler::Mount(app::Wire& w) {
    // The processor comes first because the handler's constructor stores a reference to it. Both
    // are owned by the Wire, not by this function.
    auto& stock = w.Own<processor::InventoryProcessor>(w.db);
    auto* h = &w.Own<InventoryHandler>(stock);
    // The lambda copies the pointer h, so it does not depend on Mount's locals. Inside it, Op
    // means http::Op, which hides the Op of this namespace that describes an operation.
    w.Routes([h](http::Routes& r) {
        using http::Op;
        auto managed = r.authed.Group("/inventory", {r.admin_or_manager});
        managed.POST("", Op(h, &InventoryHandler::CreateInventory));
        managed.GET("", Op(h, &InventoryHandler::ListInventory));
        managed.GET("/:id", Op(h, &InventoryHandler::GetInventory));
        managed.PUT("/:id", Op(h, &InventoryHandler::UpdateInventory));
        managed.DELETE("/:id", Op(h, &InventoryHandler::DeleteInventory));
        r.keyed(managed).POST("/adjust", Op(h, &InventoryHandler::AdjustInventory));
        managed.GET("/low-stock/:outlet_id", Op(h, &InventoryHandler::GetLowStockItems));
        managed.GET("/zero-stock/:outlet_id", Op(h, &InventoryHandler::GetZeroStockItems));
    });
}

void InventoryHandler::CreateInventory(http::Context& c) {
    Answer a(c, kCreate);
    auto req = a.Bind<contract::CreateInventoryRequest>();
    // The order around || is a guard: when nothing was bound, the test ends on its left side and
    // *req is not read.
    if (!req || !a.Check(validator_.ValidateCreateInventoryRequest(*req))) return;
    a(stock_.CreateInventory(a.ctx(), *req));
}

void InventoryHandler::ListInventory(http::Context& c) {
    Answer a(c, kList);
    contract::ListInventoryRequest req;
    ReadPage(c, req);
    req.search = c.Query("search");
    // The id filters are lenient: with outlet_id=abc the parse gives nothing, the field stays as
    // the request type made it, and no error is raised here.
    if (auto v = Uuid::Parse(c.Query("outlet_id"))) req.outlet_id = *v;
    if (auto v = Uuid::Parse(c.Query("product_id"))) req.product_id = *v;
    if (auto v = Uuid::Parse(c.Query("category_id"))) req.category_id = *v;
    // The test is on the optional, not on the bool inside it, so a parsed false is stored as well
    // as a parsed true.
    if (auto v = util::ParseBool(c.Query("low_stock_only"))) req.low_stock_only = *v;
    if (auto v = util::ParseBool(c.Query("zero_stock_only"))) req.zero_stock_only = *v;
    if (!a.Check(validator_.ValidateListInventoryRequest(req))) return;
    a(stock_.ListInventory(a.ctx(), req));
}

void InventoryHandler::GetInventory(http::Context& c) {
    Answer a(c, kGet);
    auto id = PathID(a);
    if (!id) return;
    a(stock_.GetInventoryByID(a.ctx(), *id));
}

void InventoryHandler::UpdateInventory(http::Context& c) {
    Answer a(c, kUpdate);
    auto id = PathID(a);
    if (!id) return;
    // The id is settled before the body is read, so a request with both wrong is answered for its
    // id.
    auto req = a.Bind<contract::UpdateInventoryRequest>("Invalid request body");
    if (!req || !a.Check(validator_.ValidateUpdateInventoryRequest(*req))) return;
    a(stock_.UpdateInventory(a.ctx(), *id, *req));
}

void InventoryHandler::DeleteInventory(http::Context& c) {
    Answer a(c, kDelete);
    auto id = PathID(a);
    if (!id) return;
    // The reply's data is a fixed message, built before the delete runs and handed to Answer
    // beside the delete's result.
    OrderedJson data = OrderedJson::object();
    data["message"] = "Inventory deleted successfully";
    a(stock_.DeleteInventory(a.ctx(), *id), data);
}

void InventoryHandler::AdjustInventory(http::Context& c) {
    Answer a(c, kAdjust);
    auto req = a.Bind<contract::AdjustInventoryRequest>();
    if (!req || !a.Check(validator_.ValidateAdjustInventoryRequest(*req))) return;
    a(stock_.AdjustInventory(a.ctx(), *req));
}

void InventoryHandler::GetLowStockItems(http::Context& c) {
    Answer a(c, kLow);
    auto outlet_id = OutletID(a);
    if (!outlet_id) return;
    a(stock_.GetLowStockItems(a.ctx(), *outlet_id));
}

void InventoryHandler::GetZeroStockItems(http::Context& c) {
    Answer a(c, kZero);
    auto outlet_id = OutletID(a);
    if (!outlet_id) return;
    a(stock_.GetZeroStockItems(a.ctx(), *outlet_id));
}

}  // namespace pos::handler
