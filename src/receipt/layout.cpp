/*
 * Turns an order and its printer settings into receipt lines of a fixed column width, then into
 * plain text. Layout picks the width from the paper size and adds the sections top to bottom
 * through Builder, which appends to the document it was given. Alignment and boldness stay as
 * marks on each line, so Text can pad with spaces while another renderer uses its own means.
 */
#include "receipt/layout.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "entities/order_money.hpp"
#include "receipt/text.hpp"

namespace pos::receipt {
namespace {

std::string Money(money::Cents cents) { return money::Text(cents); }
// Amounts held as double become whole cents before they are printed or added, so sums do not
// gather floating-point error.
std::string Money(double amount) { return Money(money::ToCents(amount)); }

std::string OrderTypeLabel(std::string_view type) {
    if (type == entities::order_type::kDineIn) return "Dine in";
    if (type == entities::order_type::kTakeout) return "Takeout";
    if (type == entities::order_type::kDelivery) return "Delivery";
    // An unknown type is printed as it stands, and an empty one stays empty, which Layout relies
    // on when it adds the table.
    return std::string(type);
}

// Appends lines to a document of a fixed width; every text is cleaned and wrapped here, so no
// line is ever wider than the paper.
class Builder {
public:
    // Keeps a reference and reads the width on each call, so d.width must be set before the first
    // line is added.
    explicit Builder(Document& d) : d_(d) {}

    void Centre(std::string_view s, bool bold = false) {
        for (auto& l : text::Wrap(s, d_.width)) d_.lines.push_back({std::move(l), Align::Centre, bold});
    }
    void Left(std::string_view s, int indent = 0) { Pair(s, "", false, indent); }
    void Rule() { d_.lines.push_back({std::string(static_cast<size_t>(d_.width), '-'), Align::Left, false}); }
    // `left` wrapped in the columns `right` leaves, `right` right-aligned on its first line.
    void Pair(std::string_view left, std::string_view right, bool bold = false, int indent = 0) {
        const std::string amount = text::Clean(right);
        const int amount_w = text::Width(amount);
        // On 32 columns with an indent of 2 and an amount 5 wide, the text gets 32 - 2 - 6 = 24
        // columns, the sixth being the space before the amount. Later rows keep that narrower
        // width, so nothing runs under the amount.
        const int room = std::max(2, d_.width - indent - (amount_w ? amount_w + 1 : 0));
        auto rows = text::Wrap(left, room);
        // Text that wraps to no rows still gets one, so the amount is not lost; with no amount
        // either, the result is a blank line.
        if (rows.empty()) rows.emplace_back();
        const std::string pad(static_cast<size_t>(indent), ' ');
        for (size_t i = 0; i < rows.size(); ++i) {
            std::string line = pad + rows[i];
            if (i == 0 && amount_w) {
                // Fills up to the right edge: a row 12 wide with its indent and an amount of 5 on
                // 32 columns gets 15 spaces.
                const int gap = std::max(1, d_.width - text::Width(line) - amount_w);
                line += std::string(static_cast<size_t>(gap), ' ') + amount;
            }
            d_.lines.push_back({std::move(line), Align::Left, bold});
        }
    }

private:
    Document& d_;
};

void Lines(Builder& b, const Receipt& r) {
    const auto& o = r.order;
    for (const auto& line : o.order_items) {
        std::string name = line.product_name;
        if (line.product_variant_name && !line.product_variant_name->empty())
            name += " (" + *line.product_variant_name + ")";
        b.Pair(name, Money(line.total_price));
        const std::string unit = Money(line.unit_price);
        b.Left(fmt::format("{} x {}", line.quantity, unit), 2);
        // Voided and refunded units both count in the line's refund figures; a line becomes
        // "cancelled" when any unit is voided, and only a paid order is refunded.
        if (line.refund_quantity > 0 || money::ToCents(line.refund_amount) != 0) {
            // A cancelled line on an order that also has a refund may hold units of both kinds in
            // the same figures, hence the joint label.
            const bool voided = line.status == entities::order_item_status::kCancelled;
            const char* what = voided ? (o.is_refund ? "VOID/REFUND" : "VOID") : "REFUND";
            b.Pair(fmt::format("{} {} x {}", what, line.refund_quantity, unit),
                   Money(-money::ToCents(line.refund_amount)), false, 2);
        }
        // On a voided order, units not yet in the refund figures get a line of their own: 3 sold
        // with 1 refunded prints "VOID 2 x" and the unit price. It shows no amount.
        const int64_t left = line.quantity - line.refund_quantity;
        if (o.is_void && left > 0) b.Left(fmt::format("VOID {} x {}", left, unit), 2);
    }
}

void Payments(Builder& b, const Receipt& r) {
    const auto& o = r.order;
    if (o.payments.empty()) return;
    // "Paid" adds up every payment listed, so it agrees with the lines above it, while the balance
    // counts only those IsSuccessful accepts. A total of 50.00 with 30.00 counted leaves 20.00
    // due.
    money::Cents tendered = 0, counted = 0;
    for (const auto& p : o.payments) {
        std::string name = p.payment_method ? p.payment_method->name : std::string("Payment");
        if (p.split_total > 1) name += fmt::format(" ({}/{})", p.split_number, p.split_total);
        b.Pair(name, Money(p.amount));
        if (p.status == entities::payment_transaction_status::kRefunded)
            b.Pair("Refunded", Money(-money::ToCents(p.refund_amount)), false, 2);
        tendered = money::Add(tendered, money::ToCents(p.amount));
        if (p.IsSuccessful()) counted = money::Add(counted, money::ToCents(p.amount));
    }
    b.Pair("Paid", Money(tendered));
    // What the till may still take: the total less the payments that still count.
    const money::Cents due = money::Add(money::ToCents(o.total_amount), -counted);
    // A voided or completed order shows no balance, whatever the sums say.
    if (!o.is_void && o.payment_status != entities::payment_status::kCompleted && due > 0)
        b.Pair("Balance due", Money(due));
}

}  // namespace

int PaperWidth(std::string_view paper_size) {
    // Case and spaces are ignored, so "58 MM" also gives 32 columns. Any other value, an empty one
    // included, gets 48.
    std::string s;
    for (char c : paper_size)
        if (!std::isspace(static_cast<unsigned char>(c)))
            s.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return s == "58mm" ? 32 : 48;
}

Document Layout(const Receipt& r) {
    Document d;
    d.width = PaperWidth(r.printer.paper_size);
    Builder b(d);
    const auto& o = r.order;

    b.Centre(r.printer.outlet_name);
    b.Centre(r.printer.address);
    b.Centre(r.printer.phone_number);
    b.Rule();
    b.Left(o.order_number);
    b.Left(r.time);
    std::string kind = OrderTypeLabel(o.order_type);
    // Dine in at table 5 reads "Dine in, table 5"; without an order type it is "Table 5".
    if (o.table_number && !o.table_number->empty())
        kind += (kind.empty() ? "Table " : ", table ") + *o.table_number;
    b.Left(kind);
    if (o.is_void) b.Centre("*** VOID ***", true);
    b.Rule();

    Lines(b, r);
    b.Rule();
    b.Pair("Subtotal", Money(o.subtotal));
    b.Pair("Tax", Money(o.tax_amount));
    // Tested in cents, so an amount that comes to zero cents prints no line. Discounts and refunds
    // are negated to show as deductions.
    if (money::ToCents(o.discount_amount) != 0) b.Pair("Discount", Money(-money::ToCents(o.discount_amount)));
    b.Pair(r.currency.empty() ? std::string("TOTAL") : "TOTAL " + r.currency, Money(o.total_amount), true);
    if (money::ToCents(o.refund_amount) != 0) b.Pair("Refunded", Money(-money::ToCents(o.refund_amount)));
    if (!o.payments.empty()) {
        b.Rule();
        Payments(b, r);
    }

    // The rule is drawn only when there is a footer to set apart.
    if (!r.printer.footer.empty() || !r.printer.footer_hashtag.empty()) b.Rule();
    b.Centre(r.printer.footer);
    b.Centre(r.printer.footer_hashtag);
    return d;
}

std::string Text(const Document& d) {
    std::string out;
    for (const auto& l : d.lines) {
        if (l.align == Align::Centre) {
            // An odd remainder goes to the right: 11 columns centred in 48 get 18 spaces before
            // them. Trailing spaces are cut below, so the right side is never padded.
            const int pad = std::max(0, (d.width - text::Width(l.text)) / 2);
            out.append(static_cast<size_t>(pad), ' ');
        }
        std::string_view t = l.text;
        while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
        out += t;
        out += '\n';
    }
    return out;
}

}  // namespace pos::receipt
