/*
 * Logs one line and answers 200 with a fixed body, consulting no service.
 */
#include "handler/health_handler.hpp"

namespace pos::handler {

void HealthHandler::HealthCheck(http::Context& c) const {
    http::NewContextLogger(c.values, "healthCheck").Info("Health Check success");
    c.Write(200, R"({"status":"Healthy!!"})");
}

}  // namespace pos::handler
