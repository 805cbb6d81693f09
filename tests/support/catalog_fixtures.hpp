#pragma once
// Categories and products made through the API, and envelope checks, for the catalog suites.
#include <string>

#include "support/fixtures.hpp"

namespace pos::testing::catalog {

// A failed envelope with exactly one error.
void ExpectError(const HttpResponse& r, long status, const std::string& code, const std::string& entity,
                 const std::string& cause);
// The `data` of a successful envelope (fails the test otherwise).
Json Data(const HttpResponse& r);

std::string CreateCategory(TestServer& server, const SeededTenant& t, const std::string& name);
// POST /api/v1/products with `extra` merged over a minimal body; returns the product's data.
Json CreateProduct(TestServer& server, const SeededTenant& t, const std::string& category_id,
                   const std::string& name, const OrderedJson& extra = OrderedJson::object());
// A unique name with the given prefix.
std::string Unique(const std::string& prefix);

}  // namespace pos::testing::catalog
