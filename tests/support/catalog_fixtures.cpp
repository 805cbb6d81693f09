/*
 * Checks the reply envelope of API calls and creates categories and products over HTTP as the
 * tenant's admin. The create helpers pass their replies through Data, so a failed call is reported
 * as a test failure with the reply body and the test carries on with an empty id or null data.
 */
#include "support/catalog_fixtures.hpp"

#include <gtest/gtest.h>

namespace pos::testing::catalog {

void ExpectError(const HttpResponse& r, long status, const std::string& code, const std::string& entity,
                 const std::string& cause) {
    EXPECT_EQ(r.status, status) << r.body;
    auto j = r.JsonBody();
    // A fatal assertion leaves only this function; the calling test goes on.
    ASSERT_TRUE(j.is_object()) << r.body;
    EXPECT_EQ(j["success"], false) << r.body;
    EXPECT_TRUE(j["data"].is_null()) << r.body;
    ASSERT_TRUE(j["errors"].is_array() && j["errors"].size() == 1) << r.body;
    EXPECT_EQ(j["errors"][0]["code"], code) << r.body;
    EXPECT_EQ(j["errors"][0]["entity"], entity) << r.body;
    EXPECT_EQ(j["errors"][0]["cause"], cause) << r.body;
}

Json Data(const HttpResponse& r) {
    EXPECT_EQ(r.status, 200) << r.body;
    auto j = r.JsonBody();
    // Returns null instead of asserting fatally, which gtest allows only in void functions.
    if (!j.is_object()) {
        ADD_FAILURE() << "not a JSON object: " << r.body;
        return nullptr;
    }
    EXPECT_EQ(j["success"], true) << r.body;
    EXPECT_TRUE(j["errors"].is_null()) << r.body;
    return j["data"];
}

std::string CreateCategory(TestServer& server, const SeededTenant& t, const std::string& name) {
    auto r =
        server.Client()->Post("/api/v1/categories", json::Dump(OrderedJson{{"name", name}}), t.admin.Auth());
    auto d = Data(r);
    // An empty id marks a failed creation.
    return d.is_object() ? d["id"].get<std::string>() : std::string();
}

Json CreateProduct(TestServer& server, const SeededTenant& t, const std::string& category_id,
                   const std::string& name, const OrderedJson& extra) {
    OrderedJson body = {{"category_id", category_id}, {"name", name}, {"price", 10}};
    // Keys in extra replace the defaults, so a price given there wins over 10.
    for (auto it = extra.begin(); it != extra.end(); ++it) body[it.key()] = it.value();
    return Data(server.Client()->Post("/api/v1/products", json::Dump(body), t.admin.Auth()));
}

std::string Unique(const std::string& prefix) { return prefix + " " + Uuid::NewV4().String().substr(0, 8); }

}  // namespace pos::testing::catalog
