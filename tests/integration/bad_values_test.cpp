// Values a column cannot hold are refused when the body is bound, naming the field, before any
// statement runs: never stored otherwise than sent, never a 500 with the database's words.
#include <gtest/gtest.h>

#include "support/tenant_suite.hpp"

namespace pos::testing {
namespace {

// The server, tenant and client used below come from the base class, which takes this class as its
// template argument.
class BadValuesTest : public TenantSuite<BadValuesTest> {};

TEST_F(BadValuesTest, RefusedAtBindingNamingTheField) {
    // A real outlet leaves delta as the only bad value in the inventory case. The product id there
    // is random and matches nothing, yet the answer is about delta, so binding fails before any
    // lookup.
    const std::string outlet = tenant_->outlet_id.String();
    // 1e400 overflows a double and is quoted as sent; 1e308 fits one, so it is refused for the
    // column's sake and printed as 1e+308. The delta is the largest int64, valid as a type but
    // still refused. A NUL nested inside metadata is reported against metadata, not note.
    struct Case {
        std::string path, body, cause;
    } cases[] = {
        {"/api/v1/categories", R"({"name":"Tea\u0000Room"})",
         "json: cannot unmarshal string containing NUL into Go struct field CreateCategoryRequest.name of "
         "type "
         "string"},
        {"/api/v1/products", R"({"name":"Tea","price":1e400})",
         "json: cannot unmarshal number 1e400 into Go struct field CreateProductRequest.price of type "
         "float64"},
        {"/api/v1/products", R"({"name":"Tea","price":1e308})",
         "json: cannot unmarshal number 1e+308 into Go struct field CreateProductRequest.price of type "
         "float64"},
        {"/api/v1/products", R"({"name":"Tea","price":2,"cost":100000000})",
         "json: cannot unmarshal number 100000000 into Go struct field CreateProductRequest.cost of type "
         "float64"},
        {"/api/v1/products", R"({"name":"Tea","price":2,"metadata":{"note":"a\u0000"}})",
         "json: cannot unmarshal string containing NUL into Go struct field CreateProductRequest.metadata of "
         "type "
         "map[string]interface {}"},
        {"/api/v1/inventory/adjust",
         R"({"product_id":")" + Uuid::NewV4().String() + R"(","outlet_id":")" + outlet +
             R"(","delta":9223372036854775807})",
         "json: cannot unmarshal number 9223372036854775807 into Go struct field "
         "AdjustInventoryRequest.delta of "
         "type int64"},
    };
    for (const auto& c : cases) {
        auto r = client_->Post(c.path, c.body, tenant_->admin.Auth());
        EXPECT_EQ(r.status, 400) << c.path << " " << c.body << " -> " << r.body;
        auto errors = r.JsonBody()["errors"];
        // Must stop here on failure, since errors[0] is read next. Exactly one error is expected
        // for one bad field.
        ASSERT_TRUE(errors.is_array() && errors.size() == 1) << r.body;
        EXPECT_EQ(errors[0]["code"], "303") << c.body;
        EXPECT_EQ(errors[0]["cause"], c.cause) << c.body;
    }
    // Counts what the refused requests might have left behind. Counts cannot be negative, so a sum
    // of 0 means both tables are empty for this tenant.
    auto stored = server_->Pool().Exec(
        "SELECT (SELECT count(*) FROM categories WHERE organization_id = $1) + "
        "(SELECT count(*) FROM products WHERE organization_id = $1)",
        {db::P(tenant_->organization_id)});
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)[0].Int(0), 0);
}

}  // namespace
}  // namespace pos::testing
