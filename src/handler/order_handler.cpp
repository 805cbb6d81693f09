/*
 * Serves orders and payments over HTTP by passing checked requests to one order processor. Mount
 * builds the repositories, the processor that uses them and the handler, in that order, then
 * declares routes under /orders and /payments with different role guards. A request method pairs
 * its context with an Op constant in an Answer, takes the path id before the body where there is
 * one, and returns as soon as a step is refused. The processor's result, with fixed data in a few
 * cases, is then given to Answer.
 */
#include "handler/order_handler.hpp"

#include "handler/answer.hpp"
#include "handler/answer_operation.hpp"
#include "repository/customer_repository.hpp"
#include "repository/inventory_repository.hpp"
#include "repository/product_repository.hpp"
#include "transformer/order_transformer.hpp"

namespace pos::handler {
namespace {

constexpr std::string_view kHandler = "OrderHandler";
constexpr Op Operation(std::string_view method) {
    // Code, entity and both message lines stay empty in this family; the method name is what tells
    // one order operation from another.
    return Op{kHandler, method, Family::Operation, {}, {}, {}, {}};
}

constexpr Op kCreate = Operation("CreateOrder");
constexpr Op kAdd = Operation("AddToOrder");
constexpr Op kList = Operation("ListOrders");
constexpr Op kGet = Operation("GetOrderByID");
constexpr Op kUpdate = Operation("UpdateOrder");
constexpr Op kSetCustomer = Operation("SetOrderCustomer");
constexpr Op kPay = Operation("CreatePayment");
constexpr Op kRefundPayment = Operation("RefundPayment");
constexpr Op kVoid = Operation("VoidOrder");
constexpr Op kRefund = Operation("RefundOrder");
constexpr Op kEvents = Operation("ListOrderEvents");

// The path's order (or payment) id, refused in the UUID parser's words.
std::optional<Uuid> PathID(Answer& a) { return a.PathID("id", {}); }

}  // namespace

void OrderHandler::Mount(app::Wire& w) {
    // These three must exist before the processor, which is built from references to them and the
    // database.
    auto& variants = w.Own<repository::ProductVariantReader>(w.db);
    auto& inventory = w.Own<repository::InventoryRepository>(w.db);
    auto& customers = w.Own<repository::CustomerRepository>(w.db);
    auto& orders = w.Own<processor::OrderProcessor>(w.db, variants, inventory, customers);
    auto* h = &w.Own<OrderHandler>(orders);
    w.Routes([h](http::Routes& r) {
        using http::Op;
        // Two groups share the /orders prefix and differ in their guard. A new route's access is
        // decided by which of the two it is declared on.
        auto managed = r.authed.Group("/orders", {r.admin_or_manager});
        auto till = r.authed.Group("/orders", {r.till});
        till.GET("", Op(h, &OrderHandler::ListOrders));
        till.GET("/:id", Op(h, &OrderHandler::GetOrderByID));
        // The keyed groups are made from the guarded ones, so a route can be keyed for either
        // guard. Here they carry the POST routes, while reads and PUTs stay on the plain groups.
        auto keyed = r.keyed(managed);
        auto keyed_till = r.keyed(till);
        keyed_till.POST("", Op(h, &OrderHandler::CreateOrder));
        keyed_till.POST("/:id/add-items", Op(h, &OrderHandler::AddToOrder));
        managed.PUT("/:id", Op(h, &OrderHandler::UpdateOrder));
        till.PUT("/:id/customer", Op(h, &OrderHandler::SetOrderCustomer));
        // This path carries no order id: VoidOrder passes the processor the body alone, unlike the
        // refund route below.
        keyed.POST("/void", Op(h, &OrderHandler::VoidOrder));
        keyed.POST("/:id/refund", Op(h, &OrderHandler::RefundOrder));
        managed.GET("/:id/events", Op(h, &OrderHandler::ListOrderEvents));

        // Payments split their guards by action: creating one is declared for the till guard,
        // refunding one for admin_or_manager.
        r.keyed(r.authed.Group("/payments", {r.till})).POST("", Op(h, &OrderHandler::CreatePayment));
        r.keyed(r.authed.Group("/payments", {r.admin_or_manager}))
            .POST("/:id/refund", Op(h, &OrderHandler::RefundPayment));
    });
}

void OrderHandler::CreateOrder(http::Context& c) {
    Answer a(c, kCreate);
    auto req = a.Bind<contract::CreateOrderRequest>();
    if (!req) return;
    // There is no validator step here; once the body has bound, it goes to the processor as it is.
    a(orders_.CreateOrder(a.ctx(), *req));
}

void OrderHandler::AddToOrder(http::Context& c) {
    Answer a(c, kAdd);
    auto id = PathID(a);
    if (!id) return;
    auto req = a.Bind<contract::AddToOrderRequest>();
    if (!req) return;
    a(orders_.AddToOrder(a.ctx(), *id, *req));
}

void OrderHandler::ListOrders(http::Context& c) {
    Answer a(c, kList);
    contract::ListOrdersQuery q;
    // The filters are taken over unparsed, and QueryOpt keeps an absent parameter apart from one
    // that was sent. Their conversion waits for ListOrdersQueryToModel.
    q.organization_id = c.QueryOpt("organization_id");
    q.outlet_id = c.QueryOpt("outlet_id");
    q.user_id = c.QueryOpt("user_id");
    q.customer_id = c.QueryOpt("customer_id");
    q.order_type = c.QueryOpt("order_type");
    q.status = c.QueryOpt("status");
    q.payment_status = c.QueryOpt("payment_status");
    q.is_void = c.QueryOpt("is_void");
    q.is_refund = c.QueryOpt("is_refund");
    q.date_from = c.QueryOpt("date_from");
    q.date_to = c.QueryOpt("date_to");
    q.search = c.QueryOpt("search");
    // Pairs a parameter name with the address of its field, so one loop body serves both numbers;
    // the two fields must have the same type for the list to compile. An absent parameter leaves
    // its field untouched.
    for (auto [name, field] : {std::pair{"page", &q.page}, std::pair{"limit", &q.limit}}) {
        auto text = c.QueryOpt(name);
        if (!text) continue;
        auto n = transformer::QueryInteger(*text);
        // The first bad number ends the request, in list order: page=x&limit=y is answered for
        // page, and limit is not looked at. The error carries the parser's own message and the
        // parameter's name.
        if (!n)
            return a.Fail(errors::Invalid(n.error().Message(), check_code::kMalformed, name)
                              .WithLegacy(operation_code::kInvalidQuery));
        *field = *n;
    }
    // Validation runs on the converted model, the same object the processor receives, not on the
    // raw query text.
    auto req = transformer::ListOrdersQueryToModel(q);
    if (!a.Check(validator_.ValidateListOrdersRequest(req))) return;
    a(orders_.ListOrders(a.ctx(), req));
}

void OrderHandler::GetOrderByID(http::Context& c) {
    Answer a(c, kGet);
    auto id = PathID(a);
    if (!id) return;
    a(orders_.GetOrderByID(a.ctx(), *id));
}

void OrderHandler::UpdateOrder(http::Context& c) {
    Answer a(c, kUpdate);
    auto id = PathID(a);
    if (!id) return;
    auto req = a.Bind<contract::UpdateOrderRequest>();
    if (!req) return;
    a(orders_.UpdateOrder(a.ctx(), *id, *req));
}

void OrderHandler::SetOrderCustomer(http::Context& c) {
    Answer a(c, kSetCustomer);
    // Calls Answer's PathID directly to give this refusal its own wording, where the shared helper
    // passes none.
    auto id = a.PathID("id", "Invalid order ID");
    if (!id) return;
    auto req = a.Bind<contract::SetOrderCustomerRequest>();
    if (!req) return;
    a(orders_.SetOrderCustomer(a.ctx(), *id, *req));
}

void OrderHandler::CreatePayment(http::Context& c) {
    Answer a(c, kPay);
    auto req = a.Bind<contract::CreatePaymentRequest>();
    if (!req || !a.Check(validator_.ValidateCreatePaymentRequest(*req))) return;
    a(orders_.CreatePayment(a.ctx(), *req));
}

void OrderHandler::RefundPayment(http::Context& c) {
    Answer a(c, kRefundPayment);
    auto id = PathID(a);
    if (!id) return;
    auto req = a.Bind<contract::RefundPaymentRequest>();
    if (!req) return;
    // Comes after the id and the body, so those are refused first; a nil user id then stops the
    // refund before its content is validated or the processor is called.
    if (a.ctx().caller.UserID.IsNil())
        return a.Fail(
            errors::Unauthenticated("Invalid User ID in context").WithLegacy(operation_code::kUnauthorized));
    if (!a.Check(validator_.ValidateRefundPaymentRequest(*req))) return;
    // An absent reason becomes an empty string. The nullptr is handed to Answer as the data to go
    // with the result.
    a(orders_.RefundPayment(a.ctx(), *id, req->refund_amount, req->reason.value_or("")), nullptr);
}

void OrderHandler::VoidOrder(http::Context& c) {
    Answer a(c, kVoid);
    auto req = a.Bind<contract::VoidOrderRequest>();
    if (!req || !a.Check(validator_.ValidateVoidOrderRequest(*req))) return;
    // The confirmation text is fixed here and turned to raw JSON; it does not come from the
    // processor.
    a(orders_.VoidOrder(a.ctx(), *req),
      json::RawOf(contract::VoidOrderResponse{"Order voided successfully"}));
}

void OrderHandler::RefundOrder(http::Context& c) {
    Answer a(c, kRefund);
    auto id = PathID(a);
    if (!id) return;
    auto req = a.Bind<contract::RefundOrderRequest>();
    if (!req || !a.Check(validator_.ValidateRefundOrderRequest(*req))) return;
    // As with a payment refund, nullptr takes the place of data in the call to Answer.
    a(orders_.RefundOrder(a.ctx(), *id, *req), nullptr);
}

void OrderHandler::ListOrderEvents(http::Context& c) {
    Answer a(c, kEvents);
    auto id = PathID(a);
    if (!id) return;
    a(orders_.ListOrderEvents(a.ctx(), *id));
}

}  // namespace pos::handler
