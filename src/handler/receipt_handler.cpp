#include "handler/receipt_handler.hpp"

#include "handler/order_handler.hpp"

namespace pos::handler {

void ReceiptHandler::GetOrderReceipt(http::Context& c) {
    Reply r(c, "ReceiptHandler", "GetOrderReceipt");
    const auto text = c.Param("id");
    auto id = Uuid::Parse(text);
    if (!id) {
        // The order family's wording of the UUID parser.
        const size_t n = text.size();
        return r.Failure(order_code::kInvalidID, n == 32 || n == 36 || n == 38 || n == 45
                                                     ? std::string("invalid UUID format")
                                                     : fmt::format("invalid UUID length: {}", n));
    }
    // A value outside the set: code 305, answered 400, before anything is read.
    auto format = contract::ParseReceiptFormat(c.Query("format"));
    if (!format) return r.Failure(constants::kCodeOutOfSet, "format must be one of: text, html, escpos");
    auto receipt = service_.GetOrderReceipt(r.ctx(), *id, *format);
    if (!receipt) return r.Failure(order_code::kInternal, receipt.error().Message());
    c.SetHeader("Content-Type", receipt->content_type);
    c.SetHeader("Cache-Control", "no-store");
    c.SetHeader("X-Content-Type-Options", "nosniff");
    if (!receipt->content_security_policy.empty())
        c.SetHeader("Content-Security-Policy", std::move(receipt->content_security_policy));
    c.Write(200, std::move(receipt->body));
}

}  // namespace pos::handler
