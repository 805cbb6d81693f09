#pragma once
#include "app/wire.hpp"
#include "http/context.hpp"
#include "processor/outlet_setting_processor.hpp"

namespace pos::handler {

// The printer-profile endpoints; they answer in the printer family's words, not the envelope.
class OutletSettingHandlerImpl {
public:
    explicit OutletSettingHandlerImpl(processor::OutletSettingProcessor& settings) : settings_(settings) {}

    // Makes the slice and declares its routes.
    static void Mount(app::Wire& w);

    void GetPrinterSettings(http::Context& c);
    void UpdatePrinterSettings(http::Context& c);

private:
    processor::OutletSettingProcessor& settings_;
};

}  // namespace pos::handler
