#pragma once
#include "http/context.hpp"

namespace pos::http::middleware {

void JsonAPI(Context& c);
void CorrelationID(Context& c);
void Recover(Context& c);
void HTTPStatLogger(Context& c);
void PopulateContext(Context& c);

// "map[k1:v1 k2:v2]" with keys sorted.
std::string FormatTextMap(std::vector<std::pair<std::string, std::string>> entries);

}  // namespace pos::http::middleware
