/*
 * Follows a JSON body on its way to a checked struct. Bind decodes it by the field table in the
 * struct's Contract and refuses what a field cannot hold; ValidateStruct then applies the rules
 * from that same table. The two steps are separate, so a value may bind and still break a rule,
 * and several cases below rely on that. Most messages are compared word for word, which makes
 * their text part of what is tested. Each Contract specialization has to stand before the first
 * use of its struct in Bind or ValidateStruct.
 */
#include "util/binding.hpp"

#include <gtest/gtest.h>

#include <charconv>

#include "validator/struct_rules.hpp"

using namespace pos;

namespace {

// The element type of both Sample.items and Stock.lines, so one contract is reached through two
// parents.
struct Line {
    Uuid product_id;
    int quantity = 0;
    std::optional<std::string> notes;
};

// Holds the fields whose column limits are written out in the contract, as opposed to rules, which
// Bind does not run.
struct Stock {
    int64_t delta = 0;
    double rate = 0;
    double tax = 0;
    std::optional<std::string> label;
    std::vector<Line> lines;
};

// One field for each kind of value the binder tells apart. The price carries no limit of its own
// in the contract, yet the cases below hold it to two decimals and the money range.
struct Sample {
    std::string name;
    std::optional<std::string> email;
    std::optional<std::string> phone;
    std::string role;
    int64_t count = 0;
    double price = 0;
    bool active = false;
    std::optional<bool> flag;
    Uuid outlet_id;
    Json metadata;
    std::vector<Line> items;
    std::vector<std::string> tags;
};

}  // namespace

// A specialization must be declared before anything instantiates the template for that type, so
// the contracts come ahead of the tests.
template <>
struct pos::binding::Contract<Line> {
    static constexpr std::string_view kName = "Line";
    // Each field has two names. Decoding errors use the first, as in "Sample.items.quantity", and
    // rule failures the second, as in "Sample.Items[0].Quantity".
    static constexpr auto kFields =
        std::make_tuple(binding::F("product_id", "ProductID", &Line::product_id, "required"),
                        binding::F("quantity", "Quantity", &Line::quantity, "required,min=1"),
                        binding::F("notes", "Notes", &Line::notes, "omitempty,max=5"));
};

template <>
struct pos::binding::Contract<Stock> {
    static constexpr std::string_view kName = "Stock";
    // Bounded(1000) allows -1000 to 1000. Decimal(5, 4) means five digits with four after the
    // point, so at most 9.9999 either way. Rounded lets extra decimals through but keeps the
    // range, and Chars(3) limits the length in characters.
    static constexpr auto kFields = std::make_tuple(
        binding::F("delta", "Delta", &Stock::delta).Bounded(1000),
        binding::F("rate", "Rate", &Stock::rate).Decimal(5, 4),
        binding::F("tax", "Tax", &Stock::tax).Decimal(5, 4).Rounded(),
        binding::F("label", "Label", &Stock::label).Chars(3), binding::F("lines", "Lines", &Stock::lines));
};

template <>
struct pos::binding::Contract<Sample> {
    static constexpr std::string_view kName = "Sample";
    // Rules run from left to right, and dive hands over to the elements: what follows it applies
    // to each tag, while each item is checked by the contract of Line.
    static constexpr auto kFields = std::make_tuple(
        binding::F("name", "Name", &Sample::name, "required,min=2,max=4"),
        binding::F("email", "Email", &Sample::email, "omitempty,email"),
        binding::F("phone", "Phone", &Sample::phone, "omitempty,e164"),
        binding::F("role", "Role", &Sample::role, "oneof=admin manager"),
        binding::F("count", "Count", &Sample::count, "gte=0,lte=10"),
        binding::F("price", "Price", &Sample::price, "gt=0"), binding::F("active", "Active", &Sample::active),
        binding::F("flag", "Flag", &Sample::flag), binding::F("outlet_id", "OutletID", &Sample::outlet_id),
        binding::F("metadata", "Metadata", &Sample::metadata),
        binding::F("items", "Items", &Sample::items, "required,min=1,dive"),
        binding::F("tags", "Tags", &Sample::tags, "omitempty,dive,len=2"));
};

TEST(BinderTest, LenientDecoding) {
    // The body mixes what is tolerated: a key in another case, an unknown key, a whole number for
    // a double, null for an optional, and UUIDs in braces or without hyphens.
    auto r = binding::Bind<Sample>(R"({
        "NAME": "ab", "name": "abc", "Email": "a@b.co", "unknown": [1, 2], "count": 3, "price": 2,
        "active": true, "flag": null, "outlet_id": "{6ba7b810-9dad-11d1-80b4-00c04fd430c8}",
        "metadata": {"z": 1, "a": {"b": null}}, "items": [{"product_id": "6ba7b8109dad11d180b400c04fd430c8", "quantity": 2}],
        "role": "admin"})");
    // The streamed message is evaluated only when the assertion fails, so error() is not asked of
    // a good result.
    ASSERT_TRUE(r.has_value()) << r.error().Message();
    EXPECT_EQ(r->name, "abc");  // the exact key wins over a case-insensitive one
    EXPECT_EQ(r->email, "a@b.co");
    EXPECT_FALSE(r->phone.has_value());
    EXPECT_FALSE(r->flag.has_value());
    EXPECT_EQ(r->count, 3);
    EXPECT_DOUBLE_EQ(r->price, 2);
    // The braces are gone: the UUID is kept as a value and written in its usual form.
    EXPECT_EQ(r->outlet_id.String(), "6ba7b810-9dad-11d1-80b4-00c04fd430c8");
    EXPECT_EQ(r->metadata["z"], 1);
    ASSERT_EQ(r->items.size(), 1u);
    EXPECT_EQ(r->items[0].quantity, 2);
    EXPECT_TRUE(binding::ValidateStruct(*r).has_value());
}

TEST(BinderTest, RefusesBadBodies) {
    struct Case {
        // A string and not a pointer, because the deep bodies are put together at run time.
        std::string body;
        const char* want;  // substring of the message
    } cases[] = {
        {"", "EOF"},
        {"   ", "EOF"},
        {"{\"name\": ", "parse error"},
        {"[1]", "cannot unmarshal array into Go value of type Sample"},
        {R"({"name": 5})", "json: cannot unmarshal number 5 into Go struct field Sample.name of type string"},
        {R"({"count": 1.5})", "cannot unmarshal number 1.5 into Go struct field Sample.count of type int64"},
        {R"({"active": "yes"})", "cannot unmarshal string into Go struct field Sample.active of type bool"},
        {R"({"outlet_id": "abc"})", "invalid UUID length: 3"},
        {R"({"outlet_id": "6ba7b810-9dad-11d1-80b4-00c04fd430cz"})", "invalid UUID format"},
        {R"({"metadata": [1]})", "of type map[string]interface {}"},
        {R"({"items": [{"quantity": "2"}]})", "Go struct field Sample.items.quantity of type int"},
        {std::string(100000, '[') + std::string(100000, ']'), "exceeded max depth"},
        {R"({"metadata": )" + std::string(600, '[') + std::string(600, ']') + "}", "exceeded max depth"},
    };
    // The two deep bodies reach the depth limit by different ways, one as the whole body and one
    // inside a field that is kept. Paths in these messages name the nested field without an index.
    for (const auto& c : cases) {
        auto r = binding::Bind<Sample>(c.body);
        ASSERT_FALSE(r.has_value()) << c.body;
        EXPECT_NE(r.error().Message().find(c.want), std::string::npos)
            << c.body << " -> " << r.error().Message();
    }
}

// Values the database would store differently, or refuse with its own text, are refused here,
// naming the field.
TEST(BinderTest, RefusesValuesTheColumnCannotHold) {
    struct Case {
        std::string body;
        std::string want;  // the whole message; empty: accepted
    };
    // The tail of the range messages for price. The range is checked before the decimals:
    // 99999999.995 breaks both limits and is reported for its range.
    const std::string kMoney = "between -99999999.99 and 99999999.99";
    // A number too large for a double is quoted as it was sent, so 1e400 stays 1e400, while 1e308
    // fits and comes back as 1e+308. Quoted numbers are cut after 64 characters, here a 1 and 63
    // zeros. In an unknown field NUL passes, but a number that overflows still fails the parse.
    // The largest int64 binds to count although its rule says lte=10, because no rule has run yet.
    Case cases[] = {
        {R"({"name": "a\u0000b"})",
         "json: cannot unmarshal string containing NUL into Go struct field Sample.name of type string"},
        {R"({"items": [{"notes": "\u0000"}]})",
         "json: cannot unmarshal string containing NUL into Go struct field Sample.items.notes of type "
         "string"},
        {R"({"metadata": {"a": ["x\u0000"]}})",
         "json: cannot unmarshal string containing NUL into Go struct field Sample.metadata of type "
         "map[string]interface {}"},
        {R"({"metadata": {"\u0000": 1}})",
         "json: cannot unmarshal string containing NUL into Go struct field Sample.metadata of type "
         "map[string]interface {}"},
        {R"({"unknown": "\u0000"})", ""},
        {R"({"price": 1e400})",
         "json: cannot unmarshal number 1e400 into Go struct field Sample.price of type float64"},
        {R"({"items": [{"quantity": -1e400}]})",
         "json: cannot unmarshal number -1e400 into Go struct field Sample.items.quantity of type int"},
        {R"({"unknown": 1e400})", "number overflow parsing '1e400'"},
        {R"({"price": 1)" + std::string(400, '0') + "}",
         "json: cannot unmarshal number 1" + std::string(63, '0') +
             "... into Go struct field Sample.price of type float64"},
        {R"({"price": 1e308})",
         "json: cannot unmarshal number 1e+308 into Go struct field Sample.price of type float64: " + kMoney},
        {R"({"price": 100000000})",
         "json: cannot unmarshal number 100000000 into Go struct field Sample.price of type float64: " +
             kMoney},
        {R"({"price": 99999999.995})",
         "json: cannot unmarshal number 99999999.995 into Go struct field Sample.price of type float64: " +
             kMoney},
        // Money has two decimals: by value, so trailing zeros do not count.
        {R"({"price": 0.005})",
         "json: cannot unmarshal number 0.005 into Go struct field Sample.price of type float64: at most 2 "
         "decimal places"},
        {R"({"price": 9.995})",
         "json: cannot unmarshal number 9.995 into Go struct field Sample.price of type float64: at most 2 "
         "decimal places"},
        {R"({"price": 1e-7})",
         "json: cannot unmarshal number 1e-7 into Go struct field Sample.price of type float64: at most 2 "
         "decimal places"},
        {R"({"price": 1.500})", ""},
        {R"({"price": 0.1})", ""},
        {R"({"price": -0.01})", ""},
        {R"({"price": 12.50000000})", ""},
        {R"({"price": 99999999.99})", ""},
        {R"({"price": -99999999.99})", ""},
        {R"({"count": 9223372036854775807})", ""},
        {R"({"count": 9223372036854775808})",
         "json: cannot unmarshal number 9223372036854775808 into Go struct field Sample.count of type int64"},
    };
    for (const auto& c : cases) {
        auto r = binding::Bind<Sample>(c.body);
        // An accepted body has no error to compare, so the loop must go on to the next case here.
        if (c.want.empty()) {
            EXPECT_TRUE(r.has_value()) << c.body << " -> " << r.error().Message();
            continue;
        }
        ASSERT_FALSE(r.has_value()) << c.body;
        EXPECT_EQ(r.error().Message(), c.want) << c.body;
    }
    // The same check against Stock, whose limits come from its contract. A tax of 9.99994 is
    // accepted because it rounds to 9.9999, while a rate of 9.99995 is out of range.
    struct Marked {
        std::string body;
        const char* want;
    } marked[] = {
        {R"({"delta": 1000, "rate": 9.9999, "tax": 9.99994})", ""},
        {R"({"delta": -1000})", ""},
        {R"({"delta": 1001})",
         "json: cannot unmarshal number 1001 into Go struct field Stock.delta of type int64: between -1000 "
         "and "
         "1000"},
        {R"({"delta": -9223372036854775807})",
         "json: cannot unmarshal number -9223372036854775807 into Go struct field Stock.delta of type int64: "
         "between -1000 and 1000"},
        {R"({"rate": 9.99995})",
         "json: cannot unmarshal number 9.99995 into Go struct field Stock.rate of type float64: between "
         "-9.9999 "
         "and 9.9999"},
        {R"({"rate": 0.08875})",
         "json: cannot unmarshal number 0.08875 into Go struct field Stock.rate of type float64: at most 4 "
         "decimal places"},
        {R"({"tax": 0.08875})", ""},  // rounded by the column, as its field says
        {R"({"tax": 10})",
         "json: cannot unmarshal number 10 into Go struct field Stock.tax of type float64: between -9.9999 "
         "and "
         "9.9999"},
        // Characters, as varchar counts them, not bytes.
        {R"({"label": "abc"})", ""},
        {R"({"label": "\u00e9\u00e9\u00e9"})", ""},
        {R"({"label": "abcd"})",
         "json: cannot unmarshal string into Go struct field Stock.label of type string: at most 3 "
         "characters"},
        {R"({"lines": [{"notes": "abcdef"}]})", ""},  // a rule's business, not the column's
    };
    // The limit can be read at compile time by the JSON name, so other code can use the contract's
    // number and need not repeat it.
    static_assert(binding::ColumnChars<Stock>("label") == 3);
    for (const auto& c : marked) {
        auto r = binding::Bind<Stock>(c.body);
        // An empty text means the body must be accepted.
        if (!*c.want) {
            EXPECT_TRUE(r.has_value()) << c.body << " -> " << r.error().Message();
            continue;
        }
        ASSERT_FALSE(r.has_value()) << c.body;
        EXPECT_EQ(r.error().Message(), c.want) << c.body;
    }
}

// What the contract does not read is not kept, and a value of the wrong kind is refused with the
// same words however large it is.
TEST(BinderTest, SkipsWhatTheContractDoesNotRead) {
    // Builds an array of 100001 ones followed by 1000 small objects. It is large but shallow, so
    // the depth limit plays no part in the results.
    std::string big = "[1";
    for (int i = 0; i < 100000; ++i) big += ",1";
    for (int i = 0; i < 1000; ++i) big += ",{\"a\":[1,2,{\"b\":3}]}";
    big += "]";
    // The known fields after the large value must still be read, which shows that skipping ends
    // exactly where the value does.
    auto r = binding::Bind<Sample>(R"({"unknown": )" + big + R"(, "name": "abc", "tags": ["xy"]})");
    ASSERT_TRUE(r.has_value()) << r.error().Message();
    EXPECT_EQ(r->name, "abc");
    EXPECT_EQ(r->tags, std::vector<std::string>{"xy"});
    // The same array under a key the contract does read. The message gives the kind and the field
    // and quotes none of the content.
    auto wrong = binding::Bind<Sample>(R"({"metadata": )" + big + "}");
    ASSERT_FALSE(wrong.has_value());
    EXPECT_EQ(
        wrong.error().Message(),
        "json: cannot unmarshal array into Go struct field Sample.metadata of type map[string]interface {}");
    // Here the wrong kind is an object two levels down, with the array inside it. The error names
    // the object, since that is where the kind first differs.
    auto nested = binding::Bind<Sample>(R"({"items": [{"product_id": {"x": )" + big + R"(}}]})");
    ASSERT_FALSE(nested.has_value());
    EXPECT_EQ(nested.error().Message(),
              "json: cannot unmarshal object into Go struct field Sample.items.product_id of type uuid.UUID");
}

TEST(BinderTest, ParseErrorsDoNotQuoteTheBody) {
    // The body breaks just after the password's closing quote, the place where a parser would tend
    // to quote the last token it read.
    auto r = binding::Bind<Sample>(R"({"name": "x", "password": "hunter2-secret" oops})");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().Message().find("hunter2"), std::string::npos) << r.error().Message();
    EXPECT_NE(r.error().Message().find("parse error"), std::string::npos);
}

TEST(BinderTest, NullBodySetsNothingAndBracesInStringsDoNotCount) {
    // A null body is accepted and leaves the struct as constructed. Required fields are missed
    // later, by the rules.
    auto r = binding::Bind<Sample>("null");
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->name, "");
    // 2000 braces would be far too deep if they counted as nesting, since 600 brackets already
    // are. The name is also longer than its max=4, which Bind does not check.
    auto s = binding::Bind<Sample>(R"({"name": ")" + std::string(2000, '{') + R"("})");
    ASSERT_TRUE(s.has_value()) << s.error().Message();
    EXPECT_EQ(s->name.size(), 2000u);
}

TEST(StructRulesTest, ReportsEachFailingFieldOnItsOwnLine) {
    // Breaks a rule in each field that fails below, to show the order of the report: fields as the
    // contract lists them, and elements in place after their parent.
    Sample s;
    s.name = "abcde";  // max=4 (characters)
    s.email = "not-an-email";
    s.phone = "0812";  // e164 needs a plus
    s.role = "owner";
    s.count = 11;
    s.price = 0;
    // A zero UUID counts as not given. A quantity of 0 breaks both required and min=1, but a field
    // stops at its first failure, so only required is reported.
    s.items = {Line{Uuid{}, 0, std::string("toolong")}};
    // "ab" satisfies len=2, so the failure carries index 1, in the key and in the field name.
    s.tags = {"ab", "abc"};
    auto r = binding::ValidateStruct(s);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(
        r.error().Message(),
        "Key: 'Sample.Name' Error:Field validation for 'Name' failed on the 'max' tag\n"
        "Key: 'Sample.Email' Error:Field validation for 'Email' failed on the 'email' tag\n"
        "Key: 'Sample.Phone' Error:Field validation for 'Phone' failed on the 'e164' tag\n"
        "Key: 'Sample.Role' Error:Field validation for 'Role' failed on the 'oneof' tag\n"
        "Key: 'Sample.Count' Error:Field validation for 'Count' failed on the 'lte' tag\n"
        "Key: 'Sample.Price' Error:Field validation for 'Price' failed on the 'gt' tag\n"
        "Key: 'Sample.Items[0].ProductID' Error:Field validation for 'ProductID' failed on the 'required' "
        "tag\n"
        "Key: 'Sample.Items[0].Quantity' Error:Field validation for 'Quantity' failed on the 'required' tag\n"
        "Key: 'Sample.Items[0].Notes' Error:Field validation for 'Notes' failed on the 'max' tag\n"
        "Key: 'Sample.Tags[1]' Error:Field validation for 'Tags[1]' failed on the 'len' tag");
}

TEST(StructRulesTest, CountsCharactersNotBytesAndRequiresNonZero) {
    Sample s;
    s.name = "éèà";  // 3 characters, 6 bytes
    s.role = "manager";
    // Needed because the default of 0 would fail gt=0. The count may stay at 0, which gte=0
    // allows.
    s.price = 1;
    s.items = {Line{Uuid::NewV4(), 1, std::nullopt}};
    EXPECT_TRUE(binding::ValidateStruct(s).has_value());
    // An empty string and an empty list both fail required, and the min rule after it adds no
    // second line.
    s.name = "";
    s.items.clear();
    auto r = binding::ValidateStruct(s);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().Message(),
              "Key: 'Sample.Name' Error:Field validation for 'Name' failed on the 'required' tag\n"
              "Key: 'Sample.Items' Error:Field validation for 'Items' failed on the 'required' tag");
}

namespace {
// An optional whose rules begin without omitempty, unlike the optional fields of Sample.
struct WithPointer {
    std::optional<std::string> name;
};
}  // namespace
template <>
struct pos::binding::Contract<WithPointer> {
    static constexpr std::string_view kName = "WithPointer";
    static constexpr auto kFields = std::make_tuple(binding::F("name", "Name", &WithPointer::name, "min=2"));
};

// An absent value is not skipped here: it is reported under the first rule in the list, though
// there is no length for min to measure.
TEST(StructRulesTest, AbsentOptionalFailsItsFirstRuleUnlessOmitempty) {
    auto r = binding::ValidateStruct(WithPointer{});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().Message(),
              "Key: 'WithPointer.Name' Error:Field validation for 'Name' failed on the 'min' tag");
    EXPECT_TRUE(binding::ValidateStruct(WithPointer{std::string("ab")}).has_value());
}

TEST(StructRulesTest, GivenEmptyOptionalIsStillChecked) {
    Sample s;
    s.name = "abc";
    s.role = "admin";
    s.price = 1;
    s.items = {Line{Uuid::NewV4(), 1, std::nullopt}};
    // Absent and empty differ for an optional. The phone is left absent in the same struct and
    // raises nothing.
    s.email = "";  // given, though empty: omitempty does not skip it
    auto r = binding::ValidateStruct(s);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().Message(),
              "Key: 'Sample.Email' Error:Field validation for 'Email' failed on the 'email' tag");
}

TEST(StructRulesTest, E164AndEmailShapes) {
    // A plus is required. Seven digits pass, while six are too few and sixteen too many.
    EXPECT_TRUE(binding::rules::IsE164("+14155552671"));
    EXPECT_TRUE(binding::rules::IsE164("+1234567"));
    EXPECT_FALSE(binding::rules::IsE164("+123456"));
    EXPECT_FALSE(binding::rules::IsE164("14155552671"));
    EXPECT_FALSE(binding::rules::IsE164("+1234567890123456"));
    EXPECT_TRUE(binding::rules::IsEmail("a.b+c@sub.example.com"));
    // The domain needs a dot, and its last label must not hold a digit, which refuses "1.2" and
    // "b.c1". One trailing dot is allowed, but an empty label in the middle is not.
    EXPECT_FALSE(binding::rules::IsEmail("user@localhost"));
    EXPECT_FALSE(binding::rules::IsEmail("a@1.2"));
    EXPECT_FALSE(binding::rules::IsEmail("a@b.c1"));
    EXPECT_TRUE(binding::rules::IsEmail("a@b.com."));
    EXPECT_FALSE(binding::rules::IsEmail("a b@example.com"));
    EXPECT_FALSE(binding::rules::IsEmail("a@b..com"));
}

namespace {
// One list for the rule and for the run-time check, as a contract and its service would share it.
inline constexpr binding::ValueList kRoles{"admin", "manager", "cashier"};
// Longer than a rule string's own option pool: a named list is referred to, not copied.
inline constexpr binding::ValueList kCurrencies{"IDR", "USD", "EUR", "SGD", "MYR", "JPY",
                                                "CNY", "AUD", "GBP", "THB", "PHP", "VND",
                                                "KRW", "INR", "HKD", "TWD", "NZD", "CAD"};
// Keeps the list longer than the pool, so that the currency field really tests a list that is
// referred to. Cutting it down to the pool's size would stop the build.
static_assert(std::size(kCurrencies.values) > binding::Rules::kMaxOptions);

// Uses the named lists in three ways: after required, after omitempty on an optional, and after a
// length rule.
struct Staff {
    std::string role;
    std::optional<std::string> backup_role;
    std::string currency = "IDR";
};
}  // namespace
template <>
struct pos::binding::Contract<Staff> {
    static constexpr std::string_view kName = "Staff";
    static constexpr auto kFields = std::make_tuple(
        binding::F("role", "Role", &Staff::role, Rules("required").OneOf(kRoles)),
        binding::F("backup_role", "BackupRole", &Staff::backup_role, Rules("omitempty").OneOf(kRoles)),
        binding::F("currency", "Currency", &Staff::currency, Rules("required,len=3").OneOf(kCurrencies)));
};

// A named list and the same options written in the rule string give equal rules, so a contract can
// move from one form to the other without a change in meaning.
static_assert(binding::Rules("required").OneOf(kRoles) ==
              binding::Rules("required,oneof=admin manager cashier"));
// Extra blanks between options and an empty rule between commas are dropped when the string is
// read.
static_assert(binding::Rules("omitempty,oneof=a  b") == binding::Rules("omitempty,,oneof=a b"));
// The order of the options is part of equality, even though it makes no difference to which values
// pass.
static_assert(!(binding::Rules("oneof=a b") == binding::Rules("oneof=b a")));

TEST(StructRulesTest, OneOfTakesItsOptionsFromANamedList) {
    // The rows give role, backup role and currency in that order. "CAD" is the last entry of its
    // list, so the whole list must be searched. "RUPIAH" breaks both len=3 and the list and is
    // reported for its length, which comes first.
    struct Case {
        Staff staff;
        const char* want;  // "" when valid
    } cases[] = {
        {{"cashier", std::nullopt, "CAD"}, ""},
        {{"admin", std::string("manager"), "IDR"}, ""},
        {{"", std::nullopt, "IDR"},
         "Key: 'Staff.Role' Error:Field validation for 'Role' failed on the 'required' tag"},
        {{"owner", std::nullopt, "IDR"},
         "Key: 'Staff.Role' Error:Field validation for 'Role' failed on the 'oneof' tag"},
        {{"admin", std::string("Admin"), "IDR"},
         "Key: 'Staff.BackupRole' Error:Field validation for 'BackupRole' failed on the 'oneof' tag"},
        {{"admin", std::nullopt, "XXX"},
         "Key: 'Staff.Currency' Error:Field validation for 'Currency' failed on the 'oneof' tag"},
        {{"admin", std::nullopt, "RUPIAH"},
         "Key: 'Staff.Currency' Error:Field validation for 'Currency' failed on the 'len' tag"},
    };
    for (const auto& c : cases) {
        auto r = binding::ValidateStruct(c.staff);
        EXPECT_EQ(r.has_value() ? "" : r.error().Message(), c.want)
            << c.staff.role << " " << c.staff.currency;
    }
    // The same constant serves the checks written by hand.
    EXPECT_TRUE(kRoles.Contains("manager"));
    // The comparison is case-sensitive, as it is in the rule, where "Admin" fails as well.
    EXPECT_FALSE(kRoles.Contains("Manager"));
}

TEST(StructRulesTest, NumbersAreReadWhenCompiledAsFromCharsReadsThem) {
    // Each row holds a rule and the bare number inside it. They cover a missing digit on either
    // side of the point, both cases of the exponent letter, negative values, and 9007199254740992,
    // which is 2 to the 53rd power, where a double stops holding every whole number.
    struct Case {
        binding::Rules rules;
        std::string_view text;
    } cases[] = {
        {"gte=0", "0"},
        {"lte=1", "1"},
        {"gt=0.1", "0.1"},
        {"lt=-2.5", "-2.5"},
        {"max=1e3", "1e3"},
        {"min=.5", ".5"},
        {"min=5.", "5."},
        {"max=1E-2", "1E-2"},
        {"len=36", "36"},
        {"ne=0.3", "0.3"},
        {"eq=-1", "-1"},
        {"max=9007199254740992", "9007199254740992"},
        {"min=123.456e-7", "123.456e-7"},
        {"max=1e22", "1e22"},
    };
    for (const auto& c : cases) {
        double want = 0;
        // The library's own reading serves as the expected value.
        std::from_chars(c.text.data(), c.text.data() + c.text.size(), want);
        // An assertion, because the lines below index the first rule.
        ASSERT_EQ(c.rules.size(), 1u) << c.text;
        EXPECT_TRUE(c.rules[0].has_number) << c.text;
        // Compared exactly and not within a tolerance: a bound that differed in its last bit could
        // decide differently for a value equal to it.
        EXPECT_EQ(c.rules[0].number, want) << c.text;
    }
}

TEST(StructRulesTest, EqIsTextForStringsUnlessItStartsWithADigit) {
    // Runs a rule list on a single value without a contract. Apply adds its failures to out, so an
    // empty list means the value passed.
    auto fails = [](const auto& v, const binding::Rules& rs) {
        std::vector<binding::RuleFailure> out;
        binding::rules::Apply(v, rs, 0, "K", "F", out);
        return !out.empty();
    };
    // The operand starts with a minus and not a digit, so for a string it is compared as text.
    EXPECT_FALSE(fails(std::string("-1"), "eq=-1"));
    EXPECT_TRUE(fails(std::string("-2"), "eq=-1"));
    // With a leading digit the operand is a length: "ab" has two characters and passes, while "2"
    // has one and fails although the text is the same.
    EXPECT_FALSE(fails(std::string("ab"), "eq=2"));  // a length
    EXPECT_TRUE(fails(std::string("2"), "eq=2"));
    EXPECT_FALSE(fails(int64_t{-1}, "eq=-1"));  // numbers still read it as a number
    EXPECT_TRUE(fails(int64_t{1}, "eq=-1"));
}

namespace {
// Has both omitempty and required ahead of min, to show what those two do to a value that is
// given.
struct Nick {
    std::optional<std::string> name;
};
}  // namespace
template <>
struct pos::binding::Contract<Nick> {
    static constexpr std::string_view kName = "Nick";
    static constexpr auto kFields =
        std::make_tuple(binding::F("name", "Name", &Nick::name, "omitempty,required,min=2"));
};

// An absent name passes without reaching min. A given empty string is not skipped by omitempty and
// not refused by required, so it goes on to min=2 and fails there, just as "a" does.
TEST(StructRulesTest, GivenValueRunsTheRulesAfterOmitemptyAndRequired) {
    struct Case {
        std::optional<std::string> name;
        const char* want;
    } cases[] = {
        {std::nullopt, ""},
        {std::string(""), "Key: 'Nick.Name' Error:Field validation for 'Name' failed on the 'min' tag"},
        {std::string("a"), "Key: 'Nick.Name' Error:Field validation for 'Name' failed on the 'min' tag"},
        {std::string("ab"), ""},
    };
    for (const auto& c : cases) {
        // The same call takes absent and given names, so the difference in result comes from the
        // optional alone.
        auto r = validator::ValidateGiven(Nick{c.name});
        // A passing result is turned into an empty text, so one comparison serves both outcomes.
        EXPECT_EQ(r.has_value() ? "" : r.error().Message(), c.want) << c.name.value_or("<absent>");
    }
}
