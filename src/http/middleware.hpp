#pragma once
#include "http/context.hpp"

namespace pos::http::middleware {

void JsonAPI(Context& c);
void CorrelationID(Context& c);
void Recover(Context& c);
void HTTPStatLogger(Context& c);
void PopulateContext(Context& c);
// A request that failed because the database could not be reached or did not answer in time is
// answered 503 "database unavailable", whatever the handler or guard made of the failure (a guard
// would call it a bad token, a login bad credentials).
void DatabaseUnavailable(Context& c);

// "map[k1:v1 k2:v2]" with keys sorted.
std::string FormatTextMap(std::vector<std::pair<std::string, std::string>> entries);

}  // namespace pos::http::middleware
