/*
 * Answers a request for an order's receipt: it fetches the receipt through the processor, lays it
 * out once, and renders that one layout as HTML, ESC/POS bytes or plain text.
 */
#include "service/receipt_service.hpp"

namespace pos::service {

Result<contract::ReceiptResponse> ReceiptServiceImpl::GetOrderReceipt(const Ctx& ctx, const Uuid& order_id,
                                                                      contract::ReceiptFormat format) {
    // Refused here, so the processor is not called with a nil ID.
    if (order_id.IsNil()) return Fail("invalid order ID");
    auto found = receipts_.GetOrderReceipt(ctx, order_id);
    if (!found) return Fail(Error::Wrap("failed to get order receipt", found.error()));
    const receipt::Document doc = receipt::Layout(*found);
    switch (format) {
        case contract::ReceiptFormat::Html:
            // Page and policy come from the same document; the other formats leave the policy
            // empty.
            return contract::ReceiptResponse{"text/html; charset=utf-8",
                                             receipt::Html(doc, "Receipt " + found->order.order_number),
                                             receipt::HtmlPolicy(doc)};
        case contract::ReceiptFormat::EscPos:
            return contract::ReceiptResponse{"application/octet-stream", receipt::EscPos(doc), {}};
        case contract::ReceiptFormat::Text:
            // Shares the return below the switch, which also answers a value outside the
            // enumerators.
            break;
    }
    return contract::ReceiptResponse{"text/plain; charset=utf-8", receipt::Text(doc), {}};
}

}  // namespace pos::service
