/*
 * Checks the text that JSON values, times and error replies are turned into, mostly against exact
 * strings. The tests are independent of one another, except that the time test changes the
 * process's TZ variable and has to put it back. Two comparisons use a second route as the
 * reference instead of a literal: the streaming writer is held to a dumped tree, and the
 * stored-metadata reader to Json::parse. A change to escaping or number layout therefore shows up
 * in the literal tests first, while the paired tests catch the two routes drifting apart.
 */
#include "util/json.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "constants/error_codes.hpp"
#include "entities/metadata.hpp"
#include "http/legacy_body.hpp"

using namespace pos;

TEST(JsonTest, EscapesMarkupAndKeepsUnicode) {
    Json j = "<a href=\"x\">&amp;</a>\n\x01 café \xe2\x80\xa8";
    // Markup characters, control characters and the separator U+2028 come out as escapes, while é
    // stays as raw UTF-8.
    EXPECT_EQ(json::Dump(j), R"("\u003ca href=\"x\"\u003e\u0026amp;\u003c/a\u003e\n\u0001 café \u2028")");
    // A byte that is not valid UTF-8 becomes the replacement character instead of making the dump
    // fail.
    EXPECT_EQ(json::Dump(Json(std::string("bad \xff byte"))), R"("bad \ufffd byte")");
}

TEST(JsonTest, NumbersInShortestForm) {
    struct Case {
        double v;
        const char* want;
    } cases[] = {{100.0, "100"},  {10.5, "10.5"}, {0.1, "0.1"},           {-3.25, "-3.25"},
                 {1e21, "1e+21"}, {1e-7, "1e-7"}, {0.000001, "0.000001"}, {123456789.12, "123456789.12"},
                 {0, "0"}};
    // Whole doubles lose their fraction, so 100.0 reads 100. The cases also pin where exponents
    // begin: 0.000001 is still written out, 1e-7 is not.
    for (const auto& c : cases) EXPECT_EQ(json::Dump(Json(c.v)), c.want) << c.v;
}

TEST(JsonTest, RecordsKeepDeclaredOrderMapsAreSorted) {
    OrderedJson rec = OrderedJson::object();
    rec["zeta"] = 1;
    rec["alpha"] = 2;
    Json map = Json::object();
    map["zeta"] = 1;
    map["alpha"] = 2;
    EXPECT_EQ(json::Dump(rec), R"({"zeta":1,"alpha":2})");
    EXPECT_EQ(json::Dump(map), R"({"alpha":2,"zeta":1})");
}

TEST(JsonTest, TimesAreRfc3339WithTrimmedFraction) {
    using namespace std::chrono;
    TimePoint t = sys_days{year{2025} / 3 / 7} + hours(10);
    EXPECT_EQ(json::FormatTime(t), "2025-03-07T10:00:00Z");
    EXPECT_EQ(json::FormatTime(t + milliseconds(250)), "2025-03-07T10:00:00.25Z");
    EXPECT_EQ(json::FormatTime(t + microseconds(123456)), "2025-03-07T10:00:00.123456Z");
    // One microsecond before the epoch must borrow from the previous second. Rounding toward zero
    // would give 1970-01-01T00:00:00 with a negative fraction.
    EXPECT_EQ(json::FormatTime(TimePoint{} - microseconds(1)), "1969-12-31T23:59:59.999999Z");

    // the server's zone, as the login expiry is written
    std::string saved = std::getenv("TZ") ? std::getenv("TZ") : "";
    setenv("TZ", "XYZ-07", 1);  // POSIX form: seven hours east of UTC
    // The C library may keep the old zone until tzset is called, so it follows the change to TZ
    // here and the restore below.
    tzset();
    // 10:00 UTC plus seven hours is 17:00, and 700 ms is trimmed to .7.
    EXPECT_EQ(json::FormatTimeLocal(t + milliseconds(700)), "2025-03-07T17:00:00.7+07:00");
    if (saved.empty())
        unsetenv("TZ");
    else
        setenv("TZ", saved.c_str(), 1);
    // Later tests in this process would otherwise still format local times in the zone set above.
    tzset();
}

// Replies written straight from records must read exactly as the value tree they replace.
TEST(JsonTest, WriterMatchesTheTreeItReplaces) {
    using namespace std::chrono;
    auto t = TimePoint(sys_days(2026y / 3 / 1) + hours(9) + microseconds(120));
    auto id = *Uuid::Parse("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    Json meta = Json::parse(R"({"z":[1,2.5,"<x>"],"a":{"k":null}})");
    // The ampersand and the stray last byte make the writer go through the same escaping and
    // replacement as the tree.
    std::optional<std::string> none, some = "caf\xc3\xa9 & \xff";

    OrderedJson tree = OrderedJson::object();
    tree["id"] = id.String();
    tree["at"] = json::FormatTime(t);
    tree["n"] = int64_t{-42};
    tree["price"] = 12.50;
    tree["ok"] = false;
    tree["none"] = json::Value(none);
    tree["some"] = json::Value(some);
    tree["meta"] = OrderedJson(meta);
    // Empty containers next to a number test the comma handling: the expected text is [{},[],1].
    tree["list"] = OrderedJson::array({OrderedJson::object(), OrderedJson::array(), 1});

    std::string out;
    json::Writer w(out);
    w.BeginObject().Field("id", id).Field("at", t).Field("n", int64_t{-42}).Field("price", 12.50);
    w.Field("ok", false).Field("none", none).Field("some", some).Field("meta", meta).Key("list");
    w.BeginArray().BeginObject().EndObject().BeginArray().EndArray().Value(1).EndArray().EndObject();
    EXPECT_EQ(out, json::Dump(tree));

    // Written text nested in a tree comes out verbatim.
    OrderedJson env = OrderedJson::object();
    // As a plain string the text would be quoted and escaped a second time.
    env["data"] = json::Raw(out);
    env["n"] = 1;
    EXPECT_EQ(json::Dump(env), R"({"data":)" + out + R"(,"n":1})");
}

TEST(EnvelopeTest, Shapes) {
    EXPECT_EQ(
        http::EnvelopeFailure("310", "request", "bad id"),
        R"({"success":false,"data":null,"errors":[{"code":"310","entity":"request","cause":"bad id"}]})");
    // An empty details object leaves the details key out altogether; the next case has one entry
    // and so keeps it.
    EXPECT_EQ(http::PayloadFailure("error", "", Json::object(), 401),
              R"({"error":"error","message":"","code":401})");
    EXPECT_EQ(
        http::PayloadFailure("auth_error", "Insufficient permissions", Json{{"entity", "auth_handler"}}, 403),
        R"({"error":"auth_error","message":"Insufficient permissions","details":{"entity":"auth_handler"},"code":403})");
}

TEST(EnvelopeTest, StatusComesFromTheErrorCode) {
    struct Case {
        const char* code;
        int status;
    } cases[] = {{"303", 400},
                 {"304", 400},
                 {"305", 400},
                 {"310", 400},
                 {"900", 500},
                 {"invalid_request", 500},
                 {"PAYMENT_METHOD_NOT_FOUND", 500}};
    for (const auto& c : cases) EXPECT_EQ(http::EnvelopeStatus(c.code), c.status) << c.code;
}

// Stored JSON columns are read with a fast path; it must build what the general parser builds,
// and leave every error to it.
TEST(StoredJsonTest, FastReadMatchesTheGeneralParser) {
    // The integers sit on both sides of the 64-bit limits: 18446744073709551615 is the largest
    // unsigned value and the next number no longer fits, likewise -9223372036854775808 for signed
    // ones.
    const char* texts[] = {
        R"({})",
        R"({"image": "https://img.example/1.png", "tags": ["bench", "read"]})",
        R"({"a": 1, "b": -2, "c": 2.50, "d": 1e3, "e": -0, "f": 18446744073709551615, "g": 18446744073709551616})",
        R"({"n": -9223372036854775808, "m": -9223372036854775809, "z": 0, "x": 1.5E-3})",
        R"({"s": "q\"b\\s\/\b\f\n\r\t\u00e9\u2028\ud83d\ude00\u0000end", "k": {"deep": [[], {}, null, true, false]}})",
        R"(  {"dup": 1, "dup": 2}  )",
        R"({"caf\u00e9": "café"})",  // raw UTF-8: the general parser reads it
    };
    for (const char* t : texts) {
        auto got = entities::ScanMetadata(entities::StoredValue(std::string_view(t)));
        ASSERT_TRUE(got) << t;
        Json want = Json::parse(t);
        EXPECT_EQ(*got, want) << t;
        // Equal values can still differ in text, as zero and negative zero do, so the dumps are
        // compared too.
        EXPECT_EQ(json::Dump(*got), json::Dump(want)) << t;
    }
    // Errors are the general parser's.
    struct Bad {
        const char* text;
        // The last two inputs are valid JSON of the wrong kind, and their message names the kind
        // that was found.
        const char* error;
    } bad[] = {{R"({"a": )", "invalid character in stored JSON"},
               {R"({"a": 01})", "invalid character in stored JSON"},
               {R"({"a": "\ud800"})", "invalid character in stored JSON"},
               {"{\"a\": \"\xff\"}", "invalid character in stored JSON"},
               {R"([1])", "json: cannot unmarshal array into Go value of type entities.Metadata"},
               {R"("x")", "json: cannot unmarshal string into Go value of type entities.Metadata"}};
    for (const auto& b : bad) {
        auto got = entities::ScanMetadata(entities::StoredValue(std::string_view(b.text)));
        ASSERT_FALSE(got) << b.text;
        EXPECT_EQ(got.error().Message(), b.error) << b.text;
    }
}
