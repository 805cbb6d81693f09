#include "processor/receipt_processor.hpp"

#include "util/time_zone.hpp"

namespace pos::processor {

Result<receipt::Receipt> ReceiptProcessorImpl::GetOrderReceipt(const Ctx& ctx, const Uuid& order_id) {
    auto order = orders_.GetWithRelations(order_id);
    if (!order) return Fail(Error::Wrap("order not found", order.error()));
    if (order->organization_id != ctx.caller.OrganizationID)
        return Fail(Error::Wrap("order not found", errors::RecordNotFound()));
    // The order's outlet is the organization's own; a row gone since reads as missing.
    auto outlet = outlets_.GetByID(order->outlet_id);
    if (!outlet) return Fail(Error::Wrap("outlet not found", outlet.error()));
    if (outlet->organization_id != ctx.caller.OrganizationID)
        return Fail(Error::Wrap("outlet not found", errors::RecordNotFound()));
    auto stored = settings_.GetPrinterSettingsByOutletID(outlet->id);
    if (!stored) return Fail(Error::Wrap("failed to get printer settings", stored.error()));

    receipt::Receipt r;
    r.printer = contract::PrinterProfile(outlet->name, *stored);
    r.currency = outlet->currency;
    r.time = tz::FormatMinute(order->created_at, outlet->timezone);
    r.order = std::move(*order);
    return r;
}

}  // namespace pos::processor
