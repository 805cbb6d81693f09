/*
 * Declares the list, get and update endpoints for outlets, which work through one shared service
 * and validator.
 */
#pragma once
#include "http/context.hpp"
#include "service/outlet_service.hpp"
#include "validator/outlet_validator.hpp"

namespace pos::handler {

class OutletHandler {
public:
    OutletHandler(OutletService& service, OutletValidator& validator)
        : service_(service), validator_(validator) {}

    void ListOutlets(http::Context& c);
    void GetOutlet(http::Context& c);
    void UpdateOutlet(http::Context& c);

private:
    // Neither is owned; both must outlive the handler.
    OutletService& service_;
    OutletValidator& validator_;
};

}  // namespace pos::handler
