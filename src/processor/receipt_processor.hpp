#pragma once
// Assembles what a receipt prints: the order with its lines and payments, the outlet's printer
// profile and the order's time in the outlet's zone.
#include "processor/order_repository.hpp"
#include "processor/outlet_setting_repository.hpp"
#include "processor/tenant_repositories.hpp"
#include "service/receipt_service.hpp"

namespace pos::processor {

class ReceiptProcessorImpl final : public service::ReceiptProcessor {
public:
    ReceiptProcessorImpl(OrderRepository& orders, OutletRepository& outlets,
                         OutletSettingRepository& settings)
        : orders_(orders), outlets_(outlets), settings_(settings) {}

    Result<receipt::Receipt> GetOrderReceipt(const Ctx& ctx, const Uuid& order_id) override;

private:
    OrderRepository& orders_;
    OutletRepository& outlets_;
    OutletSettingRepository& settings_;
};

}  // namespace pos::processor
