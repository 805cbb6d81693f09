// Under the dated version 2027-01-01 every route family answers its refusals as problem details
// with the status of the error's kind; the default version keeps the specified answers (pinned by
// the other suites), checked here only where the two differ.
#include <gtest/gtest.h>

#include <functional>

#include "support/sales_fixtures.hpp"

using namespace pos;
using namespace pos::testing;

namespace {

// Sent as the Api-Version request header and expected back in the reply, so both sides of the
// check use one value.
constexpr const char* kDated = "2027-01-01";

// Works on the suite's shared tenants: requests go out as tenant_'s admin, while other_ supplies
// rows that this admin must not see.
class ProblemDetailsTest : public sales::SalesSuite<ProblemDetailsTest> {
protected:
    // The default tenant is a static pointer read at each call, not at compile time, so the suite
    // must be set up before the first call. Paths are given without the /api/v1 prefix.
    HttpResponse Call(const std::string& method, const std::string& path, const std::string& body,
                      const SeededTenant& t = *tenant_, bool dated = true) {
        auto h = t.admin.Auth();
        // h is a copy of the admin's headers, so the version header stays with this one request.
        if (dated) h.emplace_back("Api-Version", kDated);
        return client_->Request(method, "/api/v1" + path, body, h);
    }
};

// Checks one reply against the whole problem shape. A failed ASSERT returns from this function
// alone, so the caller's loop goes on to the next case.
void ExpectProblem(const HttpResponse& r, long status, const std::string& what) {
    // The checks below are shared by all cases; the label tells which case a failure belongs to.
    SCOPED_TRACE(what);
    EXPECT_EQ(r.status, status) << r.body;
    EXPECT_EQ(r.Header("Content-Type"), "application/problem+json") << r.body;
    EXPECT_EQ(r.Header("Api-Version"), kDated);
    // Parsing without exceptions turns an unreadable body into a discarded value, which is no
    // object, so the next line reports it together with the body.
    auto j = Json::parse(r.body, nullptr, false);
    ASSERT_TRUE(j.is_object()) << r.body;
    for (const char* key : {"type", "title", "detail", "code", "request_id"})
        EXPECT_TRUE(j.contains(key) && j[key].is_string()) << key << ": " << r.body;
    // An absent member reads as 0, which none of the expected statuses equals.
    EXPECT_EQ(j.value("status", 0), status) << r.body;
    const std::string code = j.value("code", std::string());
    // The search also returns npos for an empty string, hence the separate check. A code like
    // not_found passes; not-found would fail at its hyphen.
    EXPECT_TRUE(!code.empty() &&
                code.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") == std::string::npos)
        << r.body;
    const std::string detail = j.value("detail", std::string());
    // No handler or entity labels and no database words reach the client.
    for (const char* internal : {"Handler::", "_service", "database error", "SQLSTATE"})
        EXPECT_EQ(detail.find(internal), std::string::npos) << r.body;
    // The field list is optional here: a 400 without one passes, but one that is present must be
    // an array of field and message pairs.
    if (status == 400 && j.contains("errors")) {
        ASSERT_TRUE(j["errors"].is_array()) << r.body;
        for (const auto& e : j["errors"]) EXPECT_TRUE(e.contains("field") && e.contains("message")) << r.body;
    }
}

}  // namespace

TEST_F(ProblemDetailsTest, EveryFamilyAnswersEachKindWithItsStatus) {
    // A fresh random id matches no row, and it also makes the payment method's name below unique
    // to this run.
    const std::string missing = Uuid::NewV4().String();
    // Rows of the other organization answer like missing ones.
    const std::string foreign_method = Method(*other_).String();
    // Creates the name that the "taken name" case sends again with the same body. Without this
    // first success that case would create the method instead of meeting a conflict.
    auto taken = Call("POST", "/payment-methods",
                      json::Dump(OrderedJson{{"organization_id", tenant_->organization_id.String()},
                                             {"name", "Taken " + missing},
                                             {"type", "cash"}}));
    ASSERT_EQ(taken.status, 200) << taken.body;

    // Opened at 10.00, so the 11.00 payment in the table exceeds it by 1.00.
    auto sale = OpenSimple("10.00");
    ASSERT_FALSE(sale.id.IsNil());
    const Uuid method = Method(*tenant_);
    // A second order is voided so that the first one stays open for the overpayment case; paying
    // or voiding this one again must then answer 422.
    auto voided = OpenSimple("5.00");
    ASSERT_EQ(Post("/orders/void", {{"order_id", voided.id.String()}, {"reason", "mistake"}, {"type", "ALL"}})
                  .status,
              200);

    struct Case {
        std::string what, method, path, body;
        long status;
    };
    // Built after the set-up because paths and bodies carry the ids made there. The taken e-mail
    // is the admin's own, and the bodies for conflicts are otherwise complete, so the clash is
    // what gets refused.
    const std::vector<Case> cases = {
        // payment methods, categories, products, inventory, customers, outlets
        {"unreadable body", "POST", "/payment-methods", "{", 400},
        {"bad path id", "GET", "/payment-methods/not-a-uuid", "", 400},
        {"missing method", "GET", "/payment-methods/" + missing, "", 404},
        {"another organization's method", "GET", "/payment-methods/" + foreign_method, "", 404},
        {"another organization's active methods", "GET",
         "/payment-methods/organization/" + other_->organization_id.String() + "/active", "", 404},
        {"taken name", "POST", "/payment-methods",
         json::Dump(OrderedJson{{"organization_id", tenant_->organization_id.String()},
                                {"name", "Taken " + missing},
                                {"type", "cash"}}),
         409},
        {"missing category", "GET", "/categories/" + missing, "", 404},
        {"missing product", "GET", "/products/" + missing, "", 404},
        {"missing customer", "GET", "/customers/" + missing, "", 404},
        {"missing outlet", "GET", "/outlets/" + missing, "", 404},
        // orders and payments
        {"missing order", "GET", "/orders/" + missing, "", 404},
        {"unreadable order", "POST", "/orders", "{", 400},
        {"overpayment", "POST", "/payments", json::Dump(Payment(sale.id, method, 11.00)), 422},
        {"paying a voided order", "POST", "/payments", json::Dump(Payment(voided.id, method, 5.00)), 422},
        {"voiding a voided order", "POST", "/orders/void",
         json::Dump(OrderedJson{{"order_id", voided.id.String()}, {"reason", "again"}, {"type", "ALL"}}),
         422},
        // users
        {"missing user", "GET", "/users/" + missing, "", 404},
        {"taken e-mail", "POST", "/users",
         json::Dump(OrderedJson{{"organization_id", tenant_->organization_id.String()},
                                {"name", "Staff"},
                                {"email", tenant_->admin.email},
                                {"password", "password123"},
                                {"role", "cashier"}}),
         409},
        {"wrong current password", "PUT", "/users/" + tenant_->admin.id.String() + "/password",
         json::Dump(OrderedJson{{"current_password", "not-the-password"}, {"new_password", "password456"}}),
         400},
        // printer settings, files, webhooks, reports
        {"bad outlet id", "GET", "/outlets/printer-setting/not-a-uuid", "", 400},
        {"missing file", "GET", "/files/" + missing, "", 404},
        {"missing webhook", "GET", "/webhooks/" + missing, "", 404},
        {"bad report date", "GET", "/analytics/sales?date_from=yesterday&date_to=today", "", 400},
    };
    for (const auto& c : cases) ExpectProblem(Call(c.method, c.path, c.body), c.status, c.what);
    // A field check names its field in the problem, as a bad path id does.
    auto blank = Call("POST", "/categories", R"({"name": ""})");
    ExpectProblem(blank, 400, "blank category name");
    // An absent list becomes an empty array, and the emptiness test comes first, so errors[0] is
    // not read when there is nothing in it.
    const auto errors = Json::parse(blank.body, nullptr, false).value("errors", Json::array());
    EXPECT_TRUE(!errors.empty() && errors[0].value("field", "") == "name") << blank.body;

    // The same refusal under the default version keeps its specified shape.
    auto old = Call("GET", "/payment-methods/" + missing, "", *tenant_, false);
    // The table expects 404 for this same request; without the version header it is a 500 whose
    // errors array carries the code.
    EXPECT_EQ(old.status, 500) << old.body;
    EXPECT_EQ(Json::parse(old.body)["errors"][0]["code"], "PAYMENT_METHOD_NOT_FOUND");
    // Also in the table, there as 404. Here the other organization's list is refused with 400 and
    // code 310.
    auto theirs = Call("GET", "/payment-methods/organization/" + other_->organization_id.String() + "/active",
                       "", *tenant_, false);
    EXPECT_EQ(theirs.status, 400) << theirs.body;
    EXPECT_EQ(Json::parse(theirs.body)["errors"][0]["code"], "310");
}

TEST_F(ProblemDetailsTest, ATakenSignUpEmailIsAConflict) {
    // Sign-up is sent without a login, so the version header is the whole header list and Call is
    // not used.
    const std::vector<std::pair<std::string, std::string>> h = {{"Api-Version", kDated}};
    const std::string tag = Uuid::NewV4().String().substr(0, 8);
    // The tag makes the organization, admin and outlet names new, leaving the existing admin's
    // e-mail as the value that clashes.
    const OrderedJson body = {{"organization_name", "Org " + tag}, {"plan_type", "basic"},
                              {"admin_name", "Admin " + tag},      {"admin_email", tenant_->admin.email},
                              {"admin_password", "secret1"},       {"outlet_name", "Main " + tag},
                              {"outlet_currency", "USD"}};
    ExpectProblem(client_->Request("POST", "/api/v1/organizations", json::Dump(body), h), 409, "sign-up");
}
