// What of a plain tenant resource needs no database: the request-to-record copy of
// processor::Crud, the page query's rules, and the Resource family's answers in both versions.
#include "handler/crud.hpp"

#include <gtest/gtest.h>

#include "http/engine.hpp"
#include "http/middleware.hpp"
#include "support/serve.hpp"

using namespace pos;
using namespace pos::http;
using pos::testing::Serve;

namespace {

// The record the requests are copied into. Its initial values count: a member that a request
// leaves out keeps what is set here.
struct Rate {
    Uuid id;
    Uuid organization_id;
    std::string name;
    double rate = 0;
    bool is_default = false;
    std::optional<std::string> note;
};
// Mixes both kinds of member: plain ones are copied every time, optional ones only when they hold
// a value.
struct CreateRate {
    std::string name;
    double rate = 0;
    // Optional, so that a request which leaves it out differs from one that says false.
    std::optional<bool> is_default;
    std::optional<std::string> note;
    // Its key, "other", is not among the keys of Rate, so the copy has to pass over it.
    std::string unknown_to_the_record;
};
// Every member is optional, so an update can change one value and leave the others alone.
struct UpdateRate {
    std::optional<std::string> name;
    std::optional<double> rate;
    std::optional<std::string> note;
};

}  // namespace

// A specialization has to be declared in a namespace that encloses its primary template, so the
// unnamed namespace is closed around these three and opened again after them. Each F ties a key to
// a member, and the key is what pairs a request's member with the record's.
template <>
struct pos::binding::Contract<Rate> {
    using T = Rate;
    static constexpr std::string_view kName = "Rate";
    static constexpr auto kFields =
        std::make_tuple(F("id", "ID", &T::id), F("organization_id", "OrganizationID", &T::organization_id),
                        F("name", "Name", &T::name), F("rate", "Rate", &T::rate),
                        F("is_default", "IsDefault", &T::is_default), F("note", "Note", &T::note));
};
template <>
struct pos::binding::Contract<CreateRate> {
    using T = CreateRate;
    static constexpr std::string_view kName = "CreateRate";
    static constexpr auto kFields =
        std::make_tuple(F("name", "Name", &T::name), F("rate", "Rate", &T::rate),
                        F("is_default", "IsDefault", &T::is_default), F("note", "Note", &T::note),
                        F("other", "Other", &T::unknown_to_the_record));
};
template <>
struct pos::binding::Contract<UpdateRate> {
    using T = UpdateRate;
    static constexpr std::string_view kName = "UpdateRate";
    static constexpr auto kFields = std::make_tuple(F("name", "Name", &T::name), F("rate", "Rate", &T::rate),
                                                    F("note", "Note", &T::note));
};

namespace {

// The entity given here, tax_rate, is what the error answers below must carry.
constexpr handler::CrudOps kOps = handler::ResourceOps("RateHandler", "tax_rate");

}  // namespace

TEST(Crud, RequestMembersCopyByKeyPlainOnesAlwaysOptionalOnesWhenGiven) {
    Rate r;
    processor::CopyFields(CreateRate{"VAT", 0.1, std::nullopt, "standard", "dropped"}, r);
    EXPECT_EQ(r.name, "VAT");
    EXPECT_DOUBLE_EQ(r.rate, 0.1);
    EXPECT_FALSE(r.is_default);  // not given: the record's default
    EXPECT_EQ(r.note, "standard");
    // Copies onto the record filled above: the rate goes from 0.1 to 0.2, while the empty name and
    // note leave "VAT" and "standard" in place.
    processor::CopyFields(UpdateRate{std::nullopt, 0.2, std::nullopt}, r);
    EXPECT_EQ(r.name, "VAT");
    EXPECT_DOUBLE_EQ(r.rate, 0.2);
    EXPECT_EQ(r.note, "standard");
}

TEST(Crud, PageQueryKeepsPageAndLimitInRange) {
    // Only the first row names std::tuple; the list's element type is deduced from it and the bare
    // braces convert to it. An empty third value means the query passes. Page 0 and limits 0 and
    // 101 are refused, each under its own field name.
    for (auto [page, limit, bad] :
         {std::tuple{1, 10, ""}, {0, 10, "page"}, {1, 0, "limit"}, {1, 101, "limit"}}) {
        auto check = validator::CheckRules(contract::PageQuery{page, limit});
        EXPECT_EQ(check ? check->field : "", bad) << page << " " << limit;
    }
}

TEST(Crud, ResourceFamilyAnswersEachKindWithItsStatus) {
    Engine engine;
    engine.SetContract({ApiVersion::v2026_12_21, {}});
    engine.Use(middleware::JsonAPI);
    // One error for each way to a status: a not-found cause wrapped in a message, a conflict that
    // brings its own code, and a plain error with no kind, which counts as the server's own
    // failure.
    const std::pair<const char*, Error> failures[] = {
        {"missing", Error::Wrap("tax rate not found", errors::RecordNotFound())},
        {"taken", errors::Conflict("tax rate with name 'VAT' already exists", "tax_rate_name_taken")},
        {"ours", Error("failed to list tax rates: database error")},
    };
    auto v1 = engine.Group("/api/v1");
    // Each handler holds its own copy of the error, as it runs only when a request is served.
    for (const auto& [path, error] : failures)
        v1.GET(std::string("/") + path, [e = error](Context& c) { handler::Answer(c, kOps.get).Fail(e); });
    v1.GET("/rates/:id", [](Context& c) {
        handler::Answer a(c, kOps.get);
        // PathID answers with bad_id itself when the segment is not an id, as with "x", and
        // returns false; the handler must then write nothing more.
        if (a.PathID("id", kOps.bad_id)) a(Result<Rate>(Rate{}));
    });
    // The same value gives 201 here because the status comes from the operation, kOps.create, and
    // not from the result.
    v1.POST("/rates", [](Context& c) { handler::Answer(c, kOps.create)(Result<Rate>(Rate{})); });

    struct Case {
        const char* method;
        const char* path;
        int status;
        const char* code;  // the envelope's error code; empty: a success
    } cases[] = {
        {"GET", "/missing", 404, "not_found"},
        {"GET", "/taken", 409, "tax_rate_name_taken"},
        {"GET", "/ours", 500, "internal_error"},
        {"GET", "/rates/x", 400, "invalid_identifier"},
        {"POST", "/rates", 201, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto res = Serve(engine, c.method, std::string("/api/v1") + c.path);
        EXPECT_EQ(res.status, c.status);
        auto body = Json::parse(res.body);
        // A success has no error to compare, so its row ends here and is not asked again under the
        // newer version.
        if (*c.code == '\0') {
            EXPECT_TRUE(body["success"].get<bool>());
            continue;
        }
        EXPECT_EQ(body["errors"][0]["code"], c.code);
        EXPECT_EQ(body["errors"][0]["entity"], "tax_rate");
        // The error's own text, "failed to list tax rates: database error", is replaced by a
        // general one and does not reach the client.
        if (c.status == 500) {
            EXPECT_EQ(body["errors"][0]["cause"], "internal server error");
        }
        // The same status as a problem under the newer version.
        auto v2 = Serve(engine, c.method, std::string("/api/v1") + c.path, {{"Api-Version", "2027-01-01"}});
        EXPECT_EQ(v2.status, c.status);
        EXPECT_EQ(v2.Header("Content-Type"), "application/problem+json");
    }
}
