/*
 * Serves an order's receipt in the format the query asks for. Mount builds the repositories, the
 * processor on top of them and the handler, then registers the single route. A request must pass
 * the id and format checks before the processor runs. Failures go out through Answer, while a
 * receipt is written straight to the context with its own headers.
 */
#include "handler/receipt_handler.hpp"

#include "constants/error_codes.hpp"
#include "handler/answer.hpp"
#include "repository/order_repository.hpp"
#include "repository/outlet_setting_repository.hpp"

namespace pos::handler {
namespace {

constexpr Op kGet{"ReceiptHandler", "GetOrderReceipt", Family::Operation, {}, {}, {}, {}};

}  // namespace

void ReceiptHandler::Mount(app::Wire& w) {
    auto& orders = w.Own<repository::OrderRepository>(w.db);
    auto& settings = w.Own<repository::OutletSettingRepository>(w.db);
    auto& receipts = w.Own<processor::ReceiptProcessor>(w.db, orders, settings);
    auto* h = &w.Own<ReceiptHandler>(receipts);
    w.Routes([h](http::Routes& r) {
        r.authed.Group("/orders", {r.till})
            .GET("/:id/receipt", http::Op(h, &ReceiptHandler::GetOrderReceipt));
    });
}

void ReceiptHandler::GetOrderReceipt(http::Context& c) {
    Answer a(c, kGet);
    auto id = a.PathID("id", {});  // the UUID parser's words
    if (!id) return;
    // A value outside the set: code 305, answered 400, before anything is read.
    auto format = contract::ParseReceiptFormat(c.Query("format"));
    if (!format)
        return a.Fail(
            errors::Invalid("format must be one of: text, html, escpos", check_code::kOption, "format")
                .WithLegacy(constants::kCodeOutOfSet));
    auto receipt = receipts_.GetOrderReceipt(a.ctx(), *id, *format);
    if (!receipt) return a.Fail(receipt.error());
    c.SetHeader("Content-Type", receipt->content_type);
    // Caches may not store the receipt, and a browser must keep to the content type set above
    // instead of guessing one from the body.
    c.SetHeader("Cache-Control", "no-store");
    c.SetHeader("X-Content-Type-Options", "nosniff");
    if (!receipt->content_security_policy.empty())
        c.SetHeader("Content-Security-Policy", std::move(receipt->content_security_policy));
    c.Write(200, std::move(receipt->body));
}

}  // namespace pos::handler
