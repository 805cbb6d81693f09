#pragma once
#include "http/context.hpp"
#include "service/outlet_setting_service.hpp"

namespace pos::handler {

// The printer-profile endpoints; they answer SuccessResponse / ErrorResponse, not the envelope.
class OutletSettingHandlerImpl {
public:
    explicit OutletSettingHandlerImpl(OutletSettingService& service) : service_(service) {}

    void GetPrinterSettings(http::Context& c);
    void UpdatePrinterSettings(http::Context& c);

private:
    OutletSettingService& service_;
};

}  // namespace pos::handler
