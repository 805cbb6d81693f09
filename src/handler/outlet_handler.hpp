/*
 * Declares the outlet endpoints, which validate input with validator_ and pass it to a processor
 * the class does not own.
 */
#pragma once
#include "app/wire.hpp"
#include "http/context.hpp"
#include "processor/outlet_processor.hpp"
#include "validator/outlet_validator.hpp"

namespace pos::handler {

class OutletHandler {
public:
    explicit OutletHandler(processor::OutletProcessor& outlets) : outlets_(outlets) {}

    // Makes the slice and declares its routes.
    static void Mount(app::Wire& w);

    void ListOutlets(http::Context& c);
    void GetOutlet(http::Context& c);
    void UpdateOutlet(http::Context& c);

private:
    // Must outlive this object, which stores no copy of it.
    processor::OutletProcessor& outlets_;
    validator::OutletValidator validator_;
};

}  // namespace pos::handler
