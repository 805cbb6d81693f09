/*
 * Turns a stored order into a receipt as HTML, printer bytes or plain text. Assemble gathers the
 * order, its outlet and the outlet's printer settings, stopping at the first one that cannot be
 * read. GetOrderReceipt then lays the result out once, and the chosen format decides only how that
 * layout is written and which content type goes with it.
 */
#include "processor/receipt_processor.hpp"

#include "repository/scoped.hpp"
#include "repository/tenant_tables.hpp"
#include "util/time_zone.hpp"

namespace pos::processor {

Result<receipt::Receipt> ReceiptProcessor::Assemble(const Ctx& ctx, const Uuid& order_id) {
    auto order = orders_.GetWithRelations(ctx, order_id);
    if (!order) return Fail(Error::Wrap("order not found", order.error()));
    // The order's outlet is the organization's own; a row gone since reads as missing.
    auto outlet = repository::Scoped<entities::Outlet>(db_, ctx).Get(order->outlet_id);
    if (!outlet) return Fail(Error::Wrap("outlet not found", outlet.error()));
    auto stored = settings_.GetPrinterSettingsByOutletID(outlet->id);
    if (!stored) return Fail(Error::Wrap("failed to get printer settings", stored.error()));

    receipt::Receipt r;
    r.printer = contract::PrinterProfile(outlet->name, *stored);
    r.currency = outlet->currency;
    r.time = tz::FormatMinute(order->created_at, outlet->timezone);
    // Moved last, because the lines above still read the order's outlet and creation time.
    r.order = std::move(*order);
    return r;
}

Result<contract::ReceiptResponse> ReceiptProcessor::GetOrderReceipt(const Ctx& ctx, const Uuid& order_id,
                                                                    contract::ReceiptFormat format) {
    // A nil id is refused as invalid input before any query runs.
    if (order_id.IsNil()) return Fail(errors::Invalid("invalid order ID", "invalid_order_id"));
    auto found = Assemble(ctx, order_id);
    if (!found) return Fail(Error::Wrap("failed to get order receipt", found.error()));
    const receipt::Document doc = receipt::Layout(*found);
    switch (format) {
        case contract::ReceiptFormat::Html:
            return contract::ReceiptResponse{"text/html; charset=utf-8",
                                             receipt::Html(doc, "Receipt " + found->order.order_number),
                                             receipt::HtmlPolicy(doc)};
        case contract::ReceiptFormat::EscPos:
            return contract::ReceiptResponse{"application/octet-stream", receipt::EscPos(doc), {}};
        case contract::ReceiptFormat::Text:
            break;
    }
    // Plain text leaves the switch by its break and ends here, so a format value without a case of
    // its own is also answered as text. Only the HTML answer carries a policy.
    return contract::ReceiptResponse{"text/plain; charset=utf-8", receipt::Text(doc), {}};
}

}  // namespace pos::processor
