// Receipts laid out from an order and a printer profile: the paper's width in columns (wide
// characters counting two), wrapping, right-aligned amounts, centred header and footer, voided
// and refunded units, split payments; and the same lines as ESC/POS bytes, read back by a small
// decoder, and as a printable page.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "receipt/layout.hpp"
#include "receipt/text.hpp"

using namespace pos;
using receipt::Align;

namespace {

// The line total is quantity times unit price, so `Item("Latte", 2, 4.50)` carries 9.00. Refund
// fields and status stay at their defaults, and cases that void or refund units set them
// afterwards.
entities::OrderItem Item(std::string name, int64_t quantity, double unit,
                         std::optional<std::string> variant = std::nullopt) {
    entities::OrderItem i;
    i.product_name = std::move(name);
    i.product_variant_name = std::move(variant);
    i.quantity = quantity;
    i.unit_price = unit;
    i.total_price = static_cast<double>(quantity) * unit;
    return i;
}

// `n` and `of` print as the suffix in "Cash (1/2)", while the default 1 of 1 prints no suffix.
// Cases that need a refunded payment change the status afterwards.
entities::Payment Pay(std::string method, double amount, int64_t n = 1, int64_t of = 1) {
    entities::Payment p;
    p.amount = amount;
    p.status = entities::payment_transaction_status::kCompleted;
    p.split_number = n;
    p.split_total = of;
    // The method is held by pointer, so it has to be allocated before its name can be set on the
    // next line.
    p.payment_method = std::make_shared<entities::PaymentMethod>();
    p.payment_method->name = std::move(method);
    return p;
}

// Two lattes at a taxed outlet, unpaid.
receipt::Receipt Base(std::string paper = "80mm") {
    receipt::Receipt r;
    r.printer = {"Corner Cafe",    "1 High Street, Leeds",         "+44 20 7946 0000",
                 std::move(paper), "Thank you for your purchase!", "#ThankYou"};
    r.currency = "GBP";
    r.time = "2027-01-03 09:05";
    auto& o = r.order;
    o.order_number = "ORD/202701/000042";
    o.order_type = "takeout";
    o.order_items = {Item("Latte", 2, 4.50)};
    // The totals are entered by hand and not summed from the items: 9.00 + 0.90 = 9.90. A case
    // that changes the items and checks the totals has to set these three as well.
    o.subtotal = 9.00;
    o.tax_amount = 0.90;
    o.total_amount = 9.90;
    return r;
}

// Splits at each newline and keeps empty rows. Text after the last newline is dropped, so a final
// line that is not terminated goes missing from the result.
std::vector<std::string> Rows(const std::string& text) {
    std::vector<std::string> rows;
    size_t from = 0;
    for (size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1)
        rows.push_back(text.substr(from, nl - from));
    return rows;
}

// A row of `left` and `right`, `right` ending in the last column.
std::string Amount(const std::string& left, const std::string& right, int width = 48) {
    // Padding is counted in columns, not bytes: "抹茶ラテ" takes 8 columns, so with "9.00" on
    // 32-column paper it gets 20 spaces. The two texts must fit in `width` together, because a
    // negative difference would turn into a huge size in the cast.
    return left +
           std::string(static_cast<size_t>(width - receipt::text::Width(left) - receipt::text::Width(right)),
                       ' ') +
           right;
}

// The printed row that starts (after its indentation) with `label`, or "".
std::string RowOf(const std::vector<std::string>& rows, std::string_view label) {
    // The first match wins and is returned with its indentation, so a caller can still measure the
    // whole printed row.
    for (const auto& r : rows) {
        // For a blank row `find_first_not_of` gives npos, and `substr` throws on a start beyond
        // the end. Taking the smaller of npos and the size yields an empty view instead.
        auto t = std::string_view(r).substr(std::min(r.find_first_not_of(' '), r.size()));
        if (t.starts_with(label)) return r;
    }
    return "";
}

}  // namespace

// Pins the whole text, including the centring, which rounds an odd remainder down: "Corner Cafe"
// has 11 columns, so (32 - 11) / 2 gives 10 leading spaces.
TEST(ReceiptLayoutTest, ASmallReceiptPrintsExactly) {
    auto r = Base("58mm");
    r.order.order_items.push_back(Item("Croissant", 1, 2.25, "Almond"));
    // Totals for the added item: 9.00 + 2.25 = 11.25, and with 1.13 tax 12.38.
    r.order.subtotal = 11.25;
    r.order.tax_amount = 1.13;
    r.order.total_amount = 12.38;
    r.order.table_number = "4";
    // The first of two payments, so the order stays open: 12.38 - 10.00 leaves the 2.38 shown as
    // the balance due.
    r.order.payments = {Pay("Cash", 10.00, 1, 2)};
    EXPECT_EQ(receipt::Text(receipt::Layout(r)),
              "          Corner Cafe\n"
              "      1 High Street, Leeds\n"
              "        +44 20 7946 0000\n"
              "--------------------------------\n"
              "ORD/202701/000042\n"
              "2027-01-03 09:05\n"
              "Takeout, table 4\n"
              "--------------------------------\n"
              "Latte                       9.00\n"
              "  2 x 4.50\n"
              "Croissant (Almond)          2.25\n"
              "  1 x 2.25\n"
              "--------------------------------\n"
              "Subtotal                   11.25\n"
              "Tax                         1.13\n"
              "TOTAL GBP                  12.38\n"
              "--------------------------------\n"
              "Cash (1/2)                 10.00\n"
              "Paid                       10.00\n"
              "Balance due                 2.38\n"
              "--------------------------------\n"
              "  Thank you for your purchase!\n"
              "           #ThankYou\n");
}

// Each case changes a fresh base receipt, then checks the width chosen for the paper, the width of
// every printed row, one exact row, and that the total row reaches the last column.
TEST(ReceiptLayoutTest, NoLineIsWiderThanThePaperInColumns) {
    struct Case {
        std::string name;
        std::string paper;
        int width;
        std::function<void(receipt::Receipt&)> change;
        std::string expect_row;  // a row that must be printed exactly so (trailing spaces dropped)
    } cases[] = {
        {"80mm", "80mm", 48, {}, Amount("Latte", "9.00")},
        {"58mm", "58mm", 32, {}, Amount("Latte", "9.00", 32)},
        {"unknown paper is 80mm", "A4", 48, {}, Amount("Latte", "9.00")},
        {"written loosely", " 58MM ", 32, {}, Amount("Latte", "9.00", 32)},
        {"long name wraps beside its amount", "58mm", 32,
         [](receipt::Receipt& r) {
             // The amount takes 4 of the 32 columns and a gap 1, leaving 27 for the name. "Extra
             // large oat milk" is 20, and " caramel" would make it 28, so the row breaks there,
             // with the amount on the first row.
             r.order.order_items[0].product_name = "Extra large oat milk caramel macchiato with cream";
         },
         Amount("Extra large oat milk", "9.00", 32)},
        {"a word longer than the line is cut", "58mm", 32,
         [](receipt::Receipt& r) { r.order.order_items[0].product_name = std::string(40, 'x'); },
         Amount(std::string(27, 'x'), "9.00", 32)},
        {"accents are one column each", "58mm", 32,
         [](receipt::Receipt& r) { r.order.order_items[0].product_name = "Café crème brûlée"; },
         Amount("Café crème brûlée", "9.00", 32)},
        {"East Asian wide characters are two", "58mm", 32,
         [](receipt::Receipt& r) { r.order.order_items[0].product_name = "抹茶ラテ"; },
         Amount("抹茶ラテ", "9.00", 32)},
        {"wide text wraps by columns", "58mm", 32,
         [](receipt::Receipt& r) { r.order.order_items[0].product_name = "抹茶茶茶茶茶茶茶茶茶茶茶茶茶"; },
         Amount("抹茶茶茶茶茶茶茶茶茶茶茶茶", "9.00", 32)},  // 13 of the 14 fit in 27 columns
        {"control characters cannot break a line", "58mm", 32,
         [](receipt::Receipt& r) { r.order.order_items[0].product_name = "Tea\n\tpot\x1b@"; },
         Amount("Tea pot @", "9.00", 32)},
        {"malformed UTF-8 is replaced", "58mm", 32,
         [](receipt::Receipt& r) { r.order.order_items[0].product_name = "Bad \xff\xfe byte"; },
         Amount("Bad \xEF\xBF\xBD\xEF\xBF\xBD byte", "9.00", 32)},
        {"a long header wraps, each row centred", "58mm", 32,
         [](receipt::Receipt& r) {
             // "Unit 4, The Old Brewery Yard, 12" fills the 32 columns exactly. The remaining
             // "Canal Street, Leeds" is 19 wide and is centred by itself, with (32 - 19) / 2 = 6
             // spaces before it.
             r.printer.address = "Unit 4, The Old Brewery Yard, 12 Canal Street, Leeds";
         },
         "      Canal Street, Leeds"},
        {"large amounts keep two decimals", "80mm", 48,
         [](receipt::Receipt& r) {
             // The large total is covered by the width checks in the loop below, while the
             // expected row covers the discount, which is stored as a positive number and printed
             // with a minus sign.
             r.order.total_amount = 1234567.5;
             r.order.discount_amount = 0.5;
         },
         Amount("Discount", "-0.50")},
    };
    for (const auto& c : cases) {
        auto r = Base(c.paper);
        // Cases without a change hold an empty `std::function`, and calling one throws.
        if (c.change) c.change(r);
        const auto doc = receipt::Layout(r);
        EXPECT_EQ(doc.width, c.width) << c.name;
        // The rows come from the final text, so centring and padding count towards the width. A
        // missing total row also fails below, because `RowOf` then returns "", which has width 0.
        const auto rows = Rows(receipt::Text(doc));
        for (const auto& row : rows) EXPECT_LE(receipt::text::Width(row), c.width) << c.name << ": " << row;
        // The whole row is compared, so a wrong indentation or a shifted amount fails even when
        // the words are right.
        EXPECT_NE(std::find(rows.begin(), rows.end(), c.expect_row), rows.end()) << c.name << "\n"
                                                                                 << receipt::Text(doc);
        // Amount rows end at the last column.
        EXPECT_EQ(receipt::text::Width(RowOf(rows, "TOTAL")), c.width) << c.name;
    }
}

// Rows are compared whole, at the 48 columns of the default paper, and labels that do not belong
// to the case must not start any row.
TEST(ReceiptLayoutTest, VoidsRefundsAndSplitPaymentsAreShown) {
    using entities::order_item_status::kCancelled;
    struct Case {
        std::string name;
        std::function<void(receipt::Receipt&)> change;
        std::vector<std::string> rows;     // each printed exactly so
        std::vector<std::string> missing;  // labels that must not appear
    } cases[] = {
        {"one unit of a line voided",
         [](receipt::Receipt& r) {
             // One of the two lattes is cancelled. The cancelled status makes the adjustment row
             // read VOID rather than REFUND, and its count comes from `refund_quantity`, not from
             // the 2 ordered. The banner belongs to an order voided as a whole.
             auto& l = r.order.order_items[0];
             l.status = kCancelled;
             l.refund_quantity = 1;
             l.refund_amount = 4.50;
         },
         {Amount("  VOID 1 x 4.50", "-4.50")},
         {"*** VOID ***", "REFUND"}},
        {"the whole order voided",
         [](receipt::Receipt& r) { r.order.is_void = true; },
         {"                  *** VOID ***", "  VOID 2 x 4.50"},
         {"Balance due"}},
        {"lines refunded on a paid order",
         [](receipt::Receipt& r) {
             // The line's status is left alone here, so the same refund fields print as REFUND.
             // The order's own `refund_amount` gives the separate "Refunded" row, and the
             // completed payment status goes with there being no balance row.
             auto& l = r.order.order_items[0];
             l.refund_quantity = 2;
             l.refund_amount = 9.00;
             r.order.is_refund = true;
             r.order.refund_amount = 9.00;
             r.order.payment_status = "completed";
             r.order.payments = {Pay("Card", 9.90)};
         },
         {Amount("  REFUND 2 x 4.50", "-9.00"), Amount("Refunded", "-9.00")},
         {"VOID", "Balance due"}},
        {"split over two methods, one refunded",
         [](receipt::Receipt& r) {
             // The paid row counts both payments, 5.00 + 4.90 = 9.90, even though the second is
             // refunded. The balance expected is 9.90 - 5.00 = 4.90, so the refunded payment
             // counts nothing towards it, not the 2.90 left after its partial refund.
             r.order.payments = {Pay("Cash", 5.00, 1, 2), Pay("Card", 4.90, 2, 2)};
             r.order.payments[1].status = entities::payment_transaction_status::kRefunded;
             r.order.payments[1].refund_amount = 2.00;
             r.order.refund_amount = 2.00;
         },
         {Amount("Cash (1/2)", "5.00"), Amount("Card (2/2)", "4.90"), Amount("  Refunded", "-2.00"),
          Amount("Paid", "9.90"), Amount("Balance due", "4.90")},
         {}},
        {"settled in full",
         [](receipt::Receipt& r) {
             // A single payment of the full 9.90. Its row must be just "Cash" and the amount,
             // which also rules out a split suffix.
             r.order.payments = {Pay("Cash", 9.90)};
             r.order.payment_status = "completed";
         },
         {Amount("Cash", "9.90"), Amount("Paid", "9.90")},
         {"Balance due", "(1/1)"}},
    };
    for (const auto& c : cases) {
        auto r = Base();
        // Called without a check for an empty function, so a new case here must supply a change.
        c.change(r);
        const std::string text = receipt::Text(receipt::Layout(r));
        const auto rows = Rows(text);
        for (const auto& want : c.rows) {
            EXPECT_NE(std::find(rows.begin(), rows.end(), want), rows.end())
                << c.name << ": no row " << want << "\n"
                << text;
        }
        // `RowOf` skips indentation, so the label "VOID" also catches an indented "  VOID 1 x
        // 4.50". It looks only at the start of a row, so the same word further along would go
        // unnoticed.
        for (const auto& label : c.missing)
            EXPECT_EQ(RowOf(rows, label), "") << c.name << ": " << label << "\n" << text;
    }
}

namespace {

// What a printer would do with the bytes: the commands it met, and each printed line with the
// alignment and emphasis in effect.
struct Printed {
    // Kept in the order met. Unknown commands, stray control bytes and an unterminated line are
    // recorded here too, so a test that checks the number of commands also catches them.
    std::vector<std::string> commands;
    struct Row {
        std::string text;  // UTF-8
        int align = 0;
        bool bold = false;
    };
    std::vector<Row> rows;
};

// Walks the bytes once, keeping the alignment, emphasis and code page in effect as a printer does.
// Text gathers in `line` until a line feed turns it into a row.
Printed Decode(const std::string& bytes) {
    // The part of PC858 the tests print.
    const std::map<unsigned char, std::string> high = {{0x82, "é"}, {0x88, "ê"}, {0x96, "û"}, {0x9C, "£"},
                                                       {0xD5, "€"}, {0x81, "ü"}, {0x8A, "è"}};
    Printed p;
    int align = 0, codepage = 0;
    bool bold = false, line_bold = false;  // emphasis now; any of the line's text printed with it
    std::string line;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // Reads a command's argument and moves `i` past it, so that it is not decoded as text. If
        // the bytes end early it gives 0xFF, which shows up as "cut 255" or a similar mismatch
        // rather than a read past the end.
        auto arg = [&] { return i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[++i]) : 0xFF; };
        // An ESC that is the very last byte fails this test and ends up below as "stray control
        // 27".
        if (b == 0x1B && i + 1 < bytes.size()) {
            const char cmd = bytes[++i];
            if (cmd == '@') {
                p.commands.push_back("init");
                align = 0;
                bold = false;
            } else if (cmd == 't') {
                codepage = arg();
                p.commands.push_back("codepage " + std::to_string(codepage));
            } else if (cmd == 'a') {
                align = arg();
            } else if (cmd == 'E') {
                bold = arg() == 1;
            } else if (cmd == 'd') {
                p.commands.push_back("feed " + std::to_string(arg()));
            } else {
                // The length of an unknown command's arguments is not known, so they are left in
                // place and decoded as ordinary bytes.
                p.commands.push_back(std::string("unknown ESC ") + cmd);
            }
        } else if (b == 0x1D && i + 1 < bytes.size()) {
            const char cmd = bytes[++i];
            p.commands.push_back(cmd == 'V' ? "cut " + std::to_string(arg())
                                            : std::string("unknown GS ") + cmd);
        } else if (b == 0x0A) {
            // Alignment is taken as it stands at the line feed, whereas emphasis was collected
            // while the text came in, so switching bold off before the line feed does not lose it.
            p.rows.push_back({line, align, line_bold});
            line.clear();
            line_bold = false;
        } else if (b < 0x20) {
            p.commands.push_back("stray control " + std::to_string(b));
        } else if (b < 0x80) {
            line.push_back(static_cast<char>(b));
            line_bold = line_bold || bold;
        } else {
            line_bold = line_bold || bold;
            // Bytes from 0x80 up mean different characters in each code page, so the choice of
            // page has to come before the first of them.
            EXPECT_EQ(codepage, 19) << "a high byte before PC858 was chosen";
            auto it = high.find(b);
            // A byte outside the small table becomes its number in angle brackets, so a wrong
            // character shows in the failure message instead of vanishing.
            line += it != high.end() ? it->second : "<" + std::to_string(b) + ">";
        }
    }
    // The last text must end in a line feed too; otherwise it is reported here and never becomes a
    // row.
    if (!line.empty()) p.commands.push_back("unterminated line " + line);
    return p;
}

}  // namespace

// Decodes the printer bytes and compares them with the same laid-out document, so the two outputs
// cannot drift apart in text, alignment or emphasis.
TEST(ReceiptLayoutTest, EscPosPrintsTheSameLinesWithItsCommands) {
    auto r = Base("58mm");
    r.printer.outlet_name = "Crêperie Fûté";
    r.order.order_items = {Item("Café crème €", 1, 3.50), Item("抹茶 latte", 2, 4.00)};
    r.order.payments = {Pay("Espèces £", 5.00, 1, 2), Pay("Card", 7.50, 2, 2)};
    const auto doc = receipt::Layout(r);
    const auto printed = Decode(receipt::EscPos(doc));

    // Stops the test before the indexing below, where `size() - 2` would wrap around on a shorter
    // list.
    ASSERT_GE(printed.commands.size(), 4u);
    EXPECT_EQ(printed.commands[0], "init");
    EXPECT_EQ(printed.commands[1], "codepage 19");
    EXPECT_EQ(printed.commands[printed.commands.size() - 2], "feed 4");
    EXPECT_EQ(printed.commands.back(), "cut 0");  // full cut, last
    EXPECT_EQ(printed.commands.size(), 4u) << "no stray bytes";

    // Line for line what the text shows, centred lines placed by the printer, characters
    // outside PC858 as '?'.
    const auto rows = Rows(receipt::Text(doc));
    // Both counts must agree before the loop, which uses one index for the decoded rows and the
    // document's lines.
    ASSERT_EQ(printed.rows.size(), rows.size());
    ASSERT_EQ(printed.rows.size(), doc.lines.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& line = doc.lines[i];
        std::string expect;
        // The expectation is built from the line's own text, not from `rows`, whose centred lines
        // carry leading spaces the printer does not need. Going by code point gives one '?' for
        // each wide character instead of one for each of its bytes.
        for (char32_t cp : receipt::text::Decode(line.text)) {
            std::string one;
            receipt::text::Append(one, cp);
            expect += cp == U'抹' || cp == U'茶' ? std::string("?") : one;
        }
        while (!expect.empty() && expect.back() == ' ') expect.pop_back();
        EXPECT_EQ(printed.rows[i].text, expect) << i;
        EXPECT_EQ(printed.rows[i].align, line.align == Align::Centre ? 1 : 0) << i << " " << expect;
        EXPECT_EQ(printed.rows[i].bold, line.bold) << i << " " << expect;
    }
    // Literal checks that do not go through the expectation built above, so a mistake shared by
    // both sides of that loop would still be noticed.
    EXPECT_EQ(printed.rows[0].text, "Crêperie Fûté");
    EXPECT_EQ(printed.rows[0].align, 1);
    // The equality works both ways: the total must be bold, and a row that does not start with
    // TOTAL must not be.
    for (const auto& row : printed.rows)
        EXPECT_EQ(row.bold, row.text.starts_with("TOTAL")) << row.text << ": only the total is bold";
    EXPECT_NE(std::find_if(printed.rows.begin(), printed.rows.end(),
                           [](const Printed::Row& row) { return row.text.starts_with("?? latte"); }),
              printed.rows.end());
    EXPECT_NE(std::find_if(printed.rows.begin(), printed.rows.end(),
                           [](const Printed::Row& row) { return row.text.starts_with("Café crème €"); }),
              printed.rows.end());
}

TEST(ReceiptLayoutTest, HtmlIsAPrintablePageWithoutScript) {
    auto r = Base("58mm");
    // Markup in a stored name has to come out as visible text, with the angle brackets and the
    // ampersand escaped.
    r.printer.outlet_name = "<script>alert(1)</script> & Co";
    const auto doc = receipt::Layout(r);
    const std::string page = receipt::Html(doc, "Receipt " + r.order.order_number);
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>"));
    EXPECT_NE(page.find("@media print"), std::string::npos);
    // The paper sets both the page size and the column count: 58mm goes with 32 columns, given in
    // `ch` units.
    EXPECT_NE(page.find("size:58mm auto"), std::string::npos);
    EXPECT_NE(page.find("width:32ch"), std::string::npos);
    // Searching for the opening without its closing bracket also finds a script tag that has
    // attributes.
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt; &amp; Co"), std::string::npos);
    EXPECT_NE(page.find("<div class=\"b\">TOTAL GBP"), std::string::npos);
    EXPECT_NE(page.find("<title>Receipt ORD/202701/000042</title>"), std::string::npos);

    // The policy admits inline style by its hash, so a browser applies the style only if the hash
    // matches the page's exact style text.
    const std::string policy = receipt::HtmlPolicy(doc);
    EXPECT_TRUE(policy.starts_with("default-src 'none'; style-src 'sha256-")) << policy;
    EXPECT_EQ(policy.find("unsafe"), std::string::npos);
    // The style differs between 58mm and 80mm, so its hash must differ too; one fixed hash would
    // make browsers drop the style on the other paper.
    EXPECT_NE(policy, receipt::HtmlPolicy(receipt::Layout(Base("80mm")))) << "the style names the paper";
}
