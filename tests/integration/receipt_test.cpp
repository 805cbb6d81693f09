// Receipts over HTTP against the real database: a sale paid in two payments printed as text,
// HTML and ESC/POS from the outlet's printer profile and time zone; refusals in the order
// family's envelope; another organization's order answered as a missing one.
#include <gtest/gtest.h>

#include "receipt/text.hpp"
#include "support/sales_fixtures.hpp"

using namespace pos;
using namespace pos::testing;
using sales::Data;
using sales::ExpectError;

namespace {

// Drives the receipt route over HTTP and compares what it prints with rows worked out in the test.
// Each test sets up an outlet and a sale through the suite's helpers and direct SQL, fetches the
// receipt with `Receipt`, and either splits the body into rows or checks the error envelope.
// `Pair` and `Centre` rebuild the expected layout with the product's own width function, so a
// match covers padding as well as words. Paper size decides the columns: the tests expect 32 for
// 58mm and 48 for A4.
class ReceiptTest : public sales::SalesSuite<ReceiptTest> {
protected:
    static constexpr const char* kEntity = "ReceiptHandler::GetOrderReceipt";

    // `query` carries its own `?`, and `order` goes into the path unchecked so that malformed ids
    // can be sent. The default `auth` is evaluated at each call, which works because `tenant_` is
    // a static member.
    HttpResponse Receipt(const std::string& order, const std::string& query = "",
                         const Headers& auth = tenant_->admin.Auth()) {
        return client_->Get("/api/v1/orders/" + order + "/receipt" + query, auth);
    }

    // A product of a given name and price in the tenant's catalog.
    static Uuid Named(const std::string& name, const std::string& price) {
        auto id = Product(*tenant_, price);
        Sql("UPDATE products SET name = $1 WHERE id = $2", {db::P(name), db::P(id)});
        return id;
    }

    // A printed row: `left`, then `right` ending at the last column; or `text` centred.
    static std::string Pair(const std::string& left, const std::string& right, int width) {
        // The two texts must fit in `width` together: a negative gap cast to size_t becomes huge
        // and the string constructor throws. "Tax" and "1.20" at 32 columns leave 32 - 3 - 4 = 25
        // spaces.
        return left +
               std::string(
                   static_cast<size_t>(width - receipt::text::Width(left) - receipt::text::Width(right)),
                   ' ') +
               right;
    }
    static std::string Centre(const std::string& text, int width) {
        // An odd gap leaves its extra column on the right, and no trailing spaces are added:
        // "Merci !" is 7 wide, so 25 / 2 gives 12 leading spaces.
        return std::string(static_cast<size_t>((width - receipt::text::Width(text)) / 2), ' ') + text;
    }

    // Empty rows are kept, but text after the last newline is dropped, so a row counts only once
    // it is ended.
    static std::vector<std::string> Rows(const std::string& text) {
        std::vector<std::string> rows;
        size_t from = 0;
        for (size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1)
            rows.push_back(text.substr(from, nl - from));
        return rows;
    }
};

}  // namespace

TEST_F(ReceiptTest, APaidSaleInEachFormat) {
    auto outlet = Outlet(*tenant_, "0.1");
    // Kolkata is five and a half hours ahead of UTC, so a receipt printed in UTC would differ in
    // its minutes too, not just its hour.
    Sql("UPDATE outlets SET name = 'Crêperie', timezone = 'Asia/Kolkata', currency = 'EUR' WHERE id = $1",
        {db::P(outlet)});
    ASSERT_EQ(client_
                  ->Put("/api/v1/outlets/printer-setting/" + outlet.String(),
                        R"({"address": "12 Rue du Four", "paper_size": "58mm", "footer": "Merci !",
                            "footer_hashtag": "#crepes"})",
                        tenant_->admin.Auth())
                  .status,
              200);
    // Too long for one 32-column row: "Crêpe au beurre salé et" takes 23 columns, and adding "
    // caramel" would make 31, leaving no room for the price. The rest of the name must wrap to a
    // row of its own.
    auto crepe = Named("Crêpe au beurre salé et caramel maison", "4.50");
    auto tea = Named("抹茶 latte", "3.00");
    auto s = Open(outlet, {{crepe, 2}, {tea, 1}});  // 12.00 + 1.20 tax = 13.20
    ASSERT_FALSE(s.id.IsNil());
    auto cash = Method(*tenant_), card = Method(*tenant_);
    Sql("UPDATE payment_methods SET name = 'Cash' WHERE id = $1", {db::P(cash)});
    Sql("UPDATE payment_methods SET name = 'Card' WHERE id = $1", {db::P(card)});
    // 5.00 + 8.20 meets the 13.20 total exactly, which is why no "Balance due" may appear further
    // down.
    ASSERT_EQ(Pay(s.id, cash, 5.00).status, 200);
    ASSERT_EQ(Pay(s.id, card, 8.20).status, 200);
    const std::string number = OrderRow(s.id, "order_number");
    // The database converts the stored creation time itself, so the expected minute cannot drift
    // from the order's.
    const std::string local = Text(
        "SELECT to_char(created_at AT TIME ZONE 'Asia/Kolkata', 'YYYY-MM-DD HH24:MI') FROM orders "
        "WHERE id = $1",
        {db::P(s.id)});

    auto text = Receipt(s.id.String());  // text unless asked otherwise
    ASSERT_EQ(text.status, 200) << text.body;
    EXPECT_EQ(text.Header("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(text.Header("Cache-Control"), "no-store");
    EXPECT_EQ(Receipt(s.id.String(), "?format=text").body, text.body);
    const auto rows = Rows(text.body);
    for (const auto& row : rows) EXPECT_LE(receipt::text::Width(row), 32) << row;
    // Compares whole rows, so a wrong indent, a misaligned amount or a trailing space fails as
    // surely as a wrong word.
    auto has = [&](const std::string& want) {
        return std::find(rows.begin(), rows.end(), want) != rows.end();
    };
    for (const auto& want :
         {Centre("Crêperie", 32), Centre("12 Rue du Four", 32), number, local,
          Pair("Crêpe au beurre salé et", "9.00", 32), std::string("caramel maison"),
          std::string("  2 x 4.50"), Pair("抹茶 latte", "3.00", 32), Pair("Tax", "1.20", 32),
          Pair("TOTAL EUR", "13.20", 32), Pair("Cash", "5.00", 32), Pair("Card", "8.20", 32),
          Pair("Paid", "13.20", 32), Centre("Merci !", 32), Centre("#crepes", 32)})
        EXPECT_TRUE(has(want)) << "no row \"" << want << "\" in\n" << text.body;
    EXPECT_EQ(text.body.find("Balance due"), std::string::npos) << text.body;

    auto html = Receipt(s.id.String(), "?format=html");
    ASSERT_EQ(html.status, 200);
    EXPECT_EQ(html.Header("Content-Type"), "text/html; charset=utf-8");
    // Only the start of the policy is compared, since the hash that follows depends on the style
    // sheet's exact text.
    EXPECT_TRUE(html.Header("Content-Security-Policy").starts_with("default-src 'none'; style-src 'sha256-"));
    EXPECT_NE(html.body.find("@media print"), std::string::npos);
    EXPECT_NE(html.body.find(number), std::string::npos);
    EXPECT_EQ(html.body.find("<script"), std::string::npos);

    auto escpos = Receipt(s.id.String(), "?format=escpos");
    ASSERT_EQ(escpos.status, 200);
    EXPECT_EQ(escpos.Header("Content-Type"), "application/octet-stream");
    EXPECT_TRUE(escpos.body.starts_with("\x1b@\x1bt\x13")) << "initialise, then PC858";
    // The explicit length of 3 keeps the closing NUL, where a plain C string would end before it.
    EXPECT_TRUE(
        escpos.body.ends_with(std::string("\x1d"
                                          "V\0",
                                          3)))
        << "a full cut last";
    // In PC858 ê is the single byte 0x88 and é is 0x82, so finding them shows the UTF-8 pairs were
    // converted.
    EXPECT_NE(escpos.body.find("Cr\x88pe au beurre sal\x82 et"), std::string::npos);
    // The code page has no kanji; each character becomes one question mark, not one per UTF-8
    // byte.
    EXPECT_NE(escpos.body.find("?? latte"), std::string::npos);
    // The literal is split because E is a hex digit and would otherwise be read as part of the
    // `\x1b` escape. ESC E 1 switches bold on just before the total.
    EXPECT_NE(escpos.body.find("\x1b"
                               "E\x01TOTAL EUR"),
              std::string::npos);
}

TEST_F(ReceiptTest, RefusalsAnswerTheOrderFamilysEnvelope) {
    auto s = OpenSimple("2.00");
    ASSERT_FALSE(s.id.IsNil());
    // Format names are matched exactly: upper case and a leading space, sent as %20, are both
    // refused.
    for (const char* format : {"?format=pdf", "?format=TEXT", "?format=%20text"})
        ExpectError(Receipt(s.id.String(), format), 400, "305", kEntity,
                    "format must be one of: text, html, escpos");
    EXPECT_EQ(Receipt(s.id.String(), "?format=").status, 200) << "an empty format is the default";
    ExpectError(Receipt("12345"), 500, "invalid_id", kEntity, "invalid UUID length: 5");
    // With both parts wrong the answer is about the id, so the id is judged before the format.
    ExpectError(Receipt("12345", "?format=pdf"), 500, "invalid_id", kEntity, "invalid UUID length: 5");
    const std::string missing = "failed to get order receipt: order not found: record not found";
    ExpectError(Receipt(Uuid::NewV4().String()), 500, "internal_error", kEntity, missing);
    // Another organization's order reads exactly as a missing one, in every format.
    auto theirs = OpenSimple("2.00", 1, *other_);
    ASSERT_FALSE(theirs.id.IsNil());
    for (const char* format : {"", "?format=html", "?format=escpos"})
        ExpectError(Receipt(theirs.id.String(), format), 500, "internal_error", kEntity, missing);
    // The owner can read the same order, so the refusals above come from the caller's organization
    // and not from a broken sale.
    EXPECT_EQ(Receipt(theirs.id.String(), "", other_->admin.Auth()).status, 200);

    // As specified, a cashier reads no receipt unless the shop lets cashiers sell.
    auto cashier = SeedUser(*server_, tenant_->organization_id, "cashier");
    // Both users belong to the order's own organization, so their different answers come from the
    // role alone.
    auto manager = SeedUser(*server_, tenant_->organization_id, "manager");
    EXPECT_EQ(Receipt(s.id.String(), "", cashier.Auth()).status, 403);
    EXPECT_EQ(Receipt(s.id.String(), "", manager.Auth()).status, 200);
    EXPECT_EQ(Receipt(s.id.String(), "", {}).status, 401);
}

TEST_F(ReceiptTest, VoidedLinesAndAPaperOfAnyOtherSizeAreShown) {
    auto outlet = Outlet(*tenant_);
    ASSERT_EQ(client_
                  ->Put("/api/v1/outlets/printer-setting/" + outlet.String(), R"({"paper_size": "A4"})",
                        tenant_->admin.Auth())
                  .status,
              200);
    auto a = Named("Flat white", "3.20"), b = Named("Scone", "2.00");
    auto s = Open(outlet, {{a, 2}, {b, 1}});
    // Voids one of the two flat whites; `lines[0]` is taken to be the first product passed to
    // `Open`.
    ASSERT_EQ(Post("/orders/void", {{"order_id", s.id.String()},
                                    {"reason", "dropped"},
                                    {"type", "ITEM"},
                                    {"items", {{{"order_item_id", s.lines[0].String()}, {"quantity", 1}}}}})
                  .status,
              200);
    const auto rows = Rows(Receipt(s.id.String()).body);
    for (const auto& row : rows) EXPECT_LE(receipt::text::Width(row), 48) << row;
    auto has = [&](const std::string& want) {
        return std::find(rows.begin(), rows.end(), want) != rows.end();
    };
    // The sold line keeps its full 6.40 and the void gets its own negative row: 6.40 - 3.20 + 2.00
    // = 5.20. The outlet was given only a paper size, so the closing lines are the default ones.
    for (const auto& want :
         {Pair("Flat white", "6.40", 48), Pair("  VOID 1 x 3.20", "-3.20", 48), Pair("Scone", "2.00", 48),
          Pair("Subtotal", "5.20", 48), Centre("Thank you for your purchase!", 48), Centre("#ThankYou", 48)})
        EXPECT_TRUE(has(want)) << "no row \"" << want << "\"";
}
