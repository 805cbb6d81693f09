// Payment methods through HTTP against the real database.
#include <gtest/gtest.h>

#include "support/fixtures.hpp"
#include "support/tenant_suite.hpp"

using namespace pos;
using namespace pos::testing;

namespace {

// Adds helpers for the payment method routes to the shared tenant suite. They act as the admin of
// the given tenant, which is tenant_ unless a test passes another one, so switching organization
// takes one argument. Since tenant_ is shared between tests, a test that needs exact counts seeds
// its own tenant, and the others use generated names.
class PaymentMethodTest : public TenantSuite<PaymentMethodTest> {
protected:
    // The default argument is evaluated at each call and not when the class is defined, so it
    // follows the tenant the suite has set up by then.
    HttpResponse Post(const std::string& body, const SeededTenant& t = *tenant_) {
        return client_->Post("/api/v1/payment-methods", body, t.admin.Auth());
    }
    // The id goes into the path as it is given, without being parsed first.
    HttpResponse Put(const std::string& id, const std::string& body, const SeededTenant& t = *tenant_) {
        return client_->Put("/api/v1/payment-methods/" + id, body, t.admin.Auth());
    }
    // The path is appended as it stands, so callers pass "/" and an id, a query beginning with
    // "?", or an empty string for the plain list.
    HttpResponse Get(const std::string& path, const SeededTenant& t = *tenant_) {
        return client_->Get("/api/v1/payment-methods" + path, t.admin.Auth());
    }
    // Creates a method (the body's organization is the tenant's unless given) and returns its data.
    Json Create(OrderedJson body, const SeededTenant& t = *tenant_) {
        // The request is refused without an organization id, so one has to be filled in. A body
        // that already names one is left alone, which lets a test send a different organization
        // from the caller's.
        if (!body.contains("organization_id")) body["organization_id"] = t.organization_id.String();
        auto r = Post(json::Dump(body), t);
        // EXPECT and not ASSERT, because the fatal form can be used only in functions that return
        // void. After a failure the caller goes on with whatever data the answer held.
        EXPECT_EQ(r.status, 200) << r.body;
        return r.JsonBody()["data"];
    }
    // Names must be unique within an organization, and several tests create methods for the same
    // tenant, so a random part is added to the readable one.
    static std::string Name(const std::string& tag) {
        return tag + " " + Uuid::NewV4().String().substr(0, 8);
    }
};

// Checks the error envelope: not successful, exactly one error, and its code and entity. An empty
// cause means that the text is not compared, for cases where a test pins just the code.
void ExpectError(const HttpResponse& r, long status, const std::string& code, const std::string& entity,
                 const std::string& cause) {
    EXPECT_EQ(r.status, status) << r.body;
    auto j = r.JsonBody();
    EXPECT_EQ(j["success"], false);
    // Guards the indexing below. A failed ASSERT leaves this helper but not the calling test,
    // which continues with its next step.
    ASSERT_TRUE(j["errors"].is_array() && j["errors"].size() == 1) << r.body;
    EXPECT_EQ(j["errors"][0]["code"], code) << r.body;
    EXPECT_EQ(j["errors"][0]["entity"], entity);
    if (!cause.empty()) {
        EXPECT_EQ(j["errors"][0]["cause"], cause);
    }
}

}  // namespace

TEST_F(PaymentMethodTest, CreateAnswersTheStoredMethodOfTheCallersOrganization) {
    // The body names another organization; the caller's is used.
    auto d = Create(
        {{"organization_id", other_->organization_id.String()}, {"name", Name("Cash")}, {"type", "cash"}});
    EXPECT_EQ(d["organization_id"], tenant_->organization_id.String());
    EXPECT_EQ(d["type"], "cash");
    EXPECT_EQ(d["is_active"], true);
    // A processor that was not given is left out of the answer and not sent as null.
    EXPECT_FALSE(d.contains("processor"));
    EXPECT_FALSE(d.contains("configuration"));  // stored as {}, left out

    auto card = Create({{"name", Name("Card")},
                        {"type", "edc"},
                        {"processor", "Stripe"},
                        {"configuration", {{"terminal", "T1"}, {"a", 1}}},
                        {"is_active", false}});
    EXPECT_EQ(card["processor"], "Stripe");
    // Compared as JSON values, so it does not matter that the terminal was sent before the other
    // key.
    EXPECT_EQ(card["configuration"], (Json{{"a", 1}, {"terminal", "T1"}}));
    EXPECT_EQ(card["is_active"], false);

    auto r = Get("/" + card["id"].get<std::string>());
    ASSERT_EQ(r.status, 200) << r.body;
    // Reading the method back must give the same object as the creation did, field for field,
    // which shows that the creation answered with stored values.
    EXPECT_EQ(r.JsonBody()["data"], card);

    auto active = Get("/organization/" + tenant_->organization_id.String() + "/active");
    ASSERT_EQ(active.status, 200) << active.body;
    auto listed = active.JsonBody()["data"];
    ASSERT_TRUE(listed.is_array());
    bool found = false;
    // Other tests add methods to the same tenant, so the list is not counted. Instead each entry
    // must be active and belong to the caller, the inactive card must be absent, and the method
    // created first must turn up.
    for (const auto& m : listed) {
        EXPECT_EQ(m["is_active"], true);
        EXPECT_EQ(m["organization_id"], tenant_->organization_id.String());
        EXPECT_NE(m["id"], card["id"]);
        found = found || m["id"] == d["id"];
    }
    EXPECT_TRUE(found);
}

TEST_F(PaymentMethodTest, NamesAreUniquePerOrganizationAndCaseSensitive) {
    auto name = Name("Wallet");
    auto first = Create({{"name", name}, {"type", "digital_wallet"}});
    // The type differs from the first method's and the name still clashes, so the type plays no
    // part in uniqueness.
    ExpectError(Post(json::Dump(OrderedJson{
                    {"organization_id", tenant_->organization_id.String()}, {"name", name}, {"type", "qr"}})),
                500, "PAYMENT_METHOD_CREATE_ERROR", "payment_method",
                "payment method with name '" + name + "' already exists for this organization");
    // The same name is free in another organization.
    Create({{"name", name}, {"type", "qr"}}, *other_);
    std::string lower = name;
    // The cast to unsigned char is needed because std::tolower is undefined for negative char
    // values. The capital W guarantees that the lowered name differs from the first one.
    for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    auto second = Create({{"name", lower}, {"type", "qr"}});

    auto id = second["id"].get<std::string>();
    // Sending a method its own current name must not count as a clash with itself, so the type
    // changes as asked.
    auto same = Put(id, json::Dump(OrderedJson{{"name", lower}, {"type", "card"}}));
    ASSERT_EQ(same.status, 200) << same.body;
    EXPECT_EQ(same.JsonBody()["data"]["type"], "card");
    // Taking the name of the first method is refused on update as it is on creation, with the same
    // cause under the update code.
    ExpectError(Put(id, json::Dump(OrderedJson{{"name", name}})), 500, "PAYMENT_METHOD_UPDATE_ERROR",
                "payment_method",
                "payment method with name '" + name + "' already exists for this organization");
    (void)first;
}

TEST_F(PaymentMethodTest, RequestChecksAnswerWithTheirCodes) {
    // The target of the PUT cases. Those cases are all refused, so one method serves for the whole
    // table.
    auto id = Create({{"name", Name("Checked")}, {"type", "card"}})["id"].get<std::string>();
    const std::string org = tenant_->organization_id.String();
    // Two codes separate the stages of checking. Broken field rules answer 304, and two of them
    // share one cause, joined by a newline. A body that cannot be used answers 303, and so does a
    // blank name: "   " is not empty, so it passes the required rule and is refused afterwards.
    // Types are matched in exact case, so qr and edc pass while QR and EDC do not.
    struct Case {
        std::string method, body;
        long status;
        std::string code, cause;  // empty code: accepted; empty cause: not compared
    } cases[] = {
        {"POST", json::Dump(OrderedJson{{"name", Name("NoOrg")}, {"type", "cash"}}), 400, "304",
         "Key: 'CreatePaymentMethodRequest.OrganizationID' Error:Field validation for 'OrganizationID' "
         "failed on "
         "the 'required' tag"},
        {"POST", json::Dump(OrderedJson{{"organization_id", org}, {"type", "QR"}}), 400, "304",
         "Key: 'CreatePaymentMethodRequest.Name' Error:Field validation for 'Name' failed on the 'required' "
         "tag\n"
         "Key: 'CreatePaymentMethodRequest.Type' Error:Field validation for 'Type' failed on the 'oneof' "
         "tag"},
        {"POST",
         json::Dump(OrderedJson{{"organization_id", org},
                                {"name", Name("P")},
                                {"type", "cash"},
                                {"processor", std::string(101, 'p')}}),
         400, "304",
         "Key: 'CreatePaymentMethodRequest.Processor' Error:Field validation for 'Processor' failed on the "
         "'max' tag"},
        {"POST", json::Dump(OrderedJson{{"organization_id", org}, {"name", "   "}, {"type", "cash"}}), 400,
         "303", "payment method name is required"},
        {"POST", json::Dump(OrderedJson{{"organization_id", org}, {"name", Name("Q")}, {"type", "qr"}}), 200,
         "", ""},
        {"POST", json::Dump(OrderedJson{{"organization_id", org}, {"name", Name("E")}, {"type", "edc"}}), 200,
         "", ""},
        {"POST", R"({"name": )", 400, "303", ""},
        {"PUT", R"({"name":""})", 400, "304",
         "Key: 'UpdatePaymentMethodRequest.Name' Error:Field validation for 'Name' failed on the 'min' tag"},
        {"PUT", R"({"type":"EDC"})", 400, "304",
         "Key: 'UpdatePaymentMethodRequest.Type' Error:Field validation for 'Type' failed on the 'oneof' "
         "tag"},
        {"PUT", R"({"type":" "})", 400, "304", ""},
        {"PUT", R"({"name":"  "})", 400, "303", "payment method name is required"},
        {"PUT", R"([1])", 400, "303", "Invalid request body"},
    };
    for (const auto& c : cases) {
        // The body is cut to 80 characters to keep the trace readable, since one case carries a
        // processor of 101 characters.
        SCOPED_TRACE(c.method + " " + c.body.substr(0, 80));
        auto r = c.method == "POST" ? Post(c.body) : Put(id, c.body);
        // The accepted POST cases really create methods in the shared tenant, which is why their
        // names are generated.
        if (c.code.empty()) {
            EXPECT_EQ(r.status, 200) << r.body;
            continue;
        }
        ExpectError(r, c.status, c.code, "request", c.cause);
    }
    ExpectError(Get("/not-an-id"), 400, "310", "request", "Invalid payment method ID");
    // The limits 0 and 101 lie just outside the accepted range. For these query errors just the
    // status, code and entity are pinned, as the empty cause skips the text.
    ExpectError(Get("?limit=0"), 400, "304", "request", "");
    ExpectError(Get("?limit=101"), 400, "304", "request", "");
    ExpectError(Get("?type=cheque"), 400, "304", "request", "");
}

TEST_F(PaymentMethodTest, ConfigurationIsReplacedWholeOrKept) {
    auto id =
        Create({{"name", Name("Conf")}, {"type", "card"}, {"configuration", {{"k", "v"}, {"n", 2}}}})["id"]
            .get<std::string>();
    // The update does not mention the configuration, so both keys must survive it.
    auto kept = Put(id, R"({"processor":"Adyen"})");
    ASSERT_EQ(kept.status, 200) << kept.body;
    EXPECT_EQ(kept.JsonBody()["data"]["configuration"], (Json{{"k", "v"}, {"n", 2}}));
    // The earlier keys k and n must be gone: a configuration that is sent replaces the stored one
    // and is not merged into it.
    auto replaced = Put(id, R"({"configuration":{"only":true}})");
    EXPECT_EQ(replaced.JsonBody()["data"]["configuration"], (Json{{"only", true}}));
    // An empty object is a value and not an omission, so it clears the configuration, and the
    // answer then leaves the field out.
    auto cleared = Put(id, R"({"configuration":{}, "is_active": false})");
    ASSERT_EQ(cleared.status, 200) << cleared.body;
    EXPECT_FALSE(cleared.JsonBody()["data"].contains("configuration"));
    EXPECT_EQ(cleared.JsonBody()["data"]["is_active"], false);
    // The processor was set two updates earlier and has not been sent since.
    EXPECT_EQ(cleared.JsonBody()["data"]["processor"], "Adyen");
}

TEST_F(PaymentMethodTest, ListFiltersWithinTheCallersOrganization) {
    // A fresh tenant makes the totals exact and allows plain names.
    auto t = SeedTenant(*server_);
    Create({{"name", "Cash drawer"}, {"type", "cash"}}, t);
    Create({{"name", "Visa"}, {"type", "card"}, {"processor", "Stripe"}}, t);
    Create({{"name", "Master"}, {"type", "card"}, {"processor", "stripe EU"}, {"is_active", false}}, t);
    Create({{"name", "Gopay"}, {"type", "digital_wallet"}}, t);
    // A twin of the Visa method above, under another organization. If the list let it through, the
    // card filter would count 3 and not 2.
    Create({{"name", "Visa"}, {"type", "card"}, {"processor", "Stripe"}}, *other_);

    // Total counts every match, rows just those on the page, and pages is the total over the
    // limit, rounded up. Three active methods at limit 2 give 2 pages with 2 rows on the first;
    // four at limit 3 leave 1 row for the second. No match means 0 pages here, whereas the outlet
    // list reports 1. An unreadable is_active is ignored.
    struct Case {
        std::string query;
        int64_t total, pages;
        size_t rows;
    } cases[] = {
        {"", 4, 1, 4},
        {"?organization_id=" + other_->organization_id.String(), 4, 1, 4},  // ignored
        {"?search=STRIP", 2, 1, 2},                                         // processor, case ignored
        {"?search=DRAWER", 1, 1, 1},                                        // name
        {"?type=card", 2, 1, 2},
        {"?type=card&is_active=false", 1, 1, 1},
        {"?is_active=true&limit=2", 3, 2, 2},
        {"?is_active=perhaps", 4, 1, 4},
        {"?limit=3&page=2", 4, 2, 1},
        {"?search=nothing", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        auto r = Get(c.query, t);
        ASSERT_EQ(r.status, 200) << r.body;
        auto d = r.JsonBody()["data"];
        EXPECT_EQ(d["total_count"], c.total);
        EXPECT_EQ(d["total_pages"], c.pages);
        ASSERT_TRUE(d["payment_methods"].is_array());
        EXPECT_EQ(d["payment_methods"].size(), c.rows);
        for (const auto& m : d["payment_methods"])
            EXPECT_EQ(m["organization_id"], t.organization_id.String());
    }
}

TEST_F(PaymentMethodTest, AnotherOrganizationsMethodAnswersLikeAnUnknownOne) {
    auto theirs = Create({{"name", Name("Theirs")}, {"type", "cash"}}, *other_)["id"].get<std::string>();
    const std::string missing = "payment method not found: record not found";
    // Both ids go through the same expectations, so a method of another organization cannot be
    // told from one that does not exist, whether it is read, updated or deleted.
    for (const auto& id : {theirs, Uuid::NewV4().String()}) {
        ExpectError(Get("/" + id), 500, "PAYMENT_METHOD_NOT_FOUND", "payment_method", missing);
        ExpectError(Put(id, R"({"name":"Mine now"})"), 500, "PAYMENT_METHOD_UPDATE_ERROR", "payment_method",
                    missing);
        ExpectError(client_->Delete("/api/v1/payment-methods/" + id, tenant_->admin.Auth()), 500,
                    "PAYMENT_METHOD_DELETE_ERROR", "payment_method", missing);
    }
    // The active list of another organization is refused with the same answer as an id that is not
    // a UUID.
    ExpectError(Get("/organization/" + other_->organization_id.String() + "/active"), 400, "310", "request",
                "Invalid organization ID");
    ExpectError(Get("/organization/nope/active"), 400, "310", "request", "Invalid organization ID");
    // The owner can still read the method, so the refused delete above did not remove it.
    EXPECT_EQ(Get("/" + theirs, *other_).status, 200);

    // The caller's own method can be deleted, and from then on it answers like an unknown one.
    auto mine = Create({{"name", Name("Gone")}, {"type", "cash"}})["id"].get<std::string>();
    auto r = client_->Delete("/api/v1/payment-methods/" + mine, tenant_->admin.Auth());
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.JsonBody()["data"], (Json{{"message", "Payment method deleted successfully"}}));
    ExpectError(Get("/" + mine), 500, "PAYMENT_METHOD_NOT_FOUND", "payment_method", missing);
}
