// libFuzzer target for what a receipt is made of: any bytes as an item name laid out on both
// papers, where no printed line may be wider than the paper, and as a zone file and a POSIX rule,
// which must be refused or give an offset a zone can have.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "receipt/layout.hpp"
#include "receipt/text.hpp"
#include "util/time_zone.hpp"

using namespace pos;

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    for (int width : {32, 48}) {
        for (const auto& line : receipt::text::Wrap(in, width)) Check(receipt::text::Width(line) <= width);
        receipt::Receipt r;
        r.printer.paper_size = width == 32 ? "58mm" : "80mm";
        r.printer.outlet_name = std::string(in);
        entities::OrderItem item;
        item.product_name = std::string(in);
        item.product_variant_name = std::string(in.substr(0, size / 2));
        item.quantity = 1;
        r.order.order_items.push_back(item);
        const auto doc = receipt::Layout(r);
        for (const auto& line : doc.lines) Check(receipt::text::Width(line.text) <= width);
        Check(receipt::EscPos(doc).find('\n') != std::string::npos);
    }
    const auto t = std::chrono::sys_seconds(std::chrono::seconds(int64_t(size) * 86400 * 397));
    for (auto zone : {tz::Zone::FromTzif(in), tz::Zone::FromRule(in)})
        if (zone) Check(std::abs(zone->OffsetAt(t).count()) <= 93599);
    return 0;
}
