/*
 * Declares a stateless handler for the health request.
 */
#pragma once
#include "http/context.hpp"

namespace pos::handler {

class HealthHandler {
public:
    void HealthCheck(http::Context& c) const;
};

}  // namespace pos::handler
