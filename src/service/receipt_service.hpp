#pragma once
// Receipts of orders: the service writes the laid-out receipt the processor assembles in the
// format asked for.
#include "contract/receipt_contract.hpp"
#include "receipt/layout.hpp"
#include "util/ctx.hpp"
#include "util/error.hpp"

namespace pos::service {

// What the receipt service needs from the processor: the caller's order (another
// organization's is missing) with its outlet's printer profile and local time.
class ReceiptProcessor {
public:
    virtual ~ReceiptProcessor() = default;
    virtual Result<receipt::Receipt> GetOrderReceipt(const Ctx& ctx, const Uuid& order_id) = 0;
};

}  // namespace pos::service

namespace pos::handler {

class ReceiptService {
public:
    virtual ~ReceiptService() = default;
    virtual Result<contract::ReceiptResponse> GetOrderReceipt(const Ctx& ctx, const Uuid& order_id,
                                                              contract::ReceiptFormat format) = 0;
};

}  // namespace pos::handler

namespace pos::service {

class ReceiptServiceImpl final : public handler::ReceiptService {
public:
    explicit ReceiptServiceImpl(ReceiptProcessor& receipts) : receipts_(receipts) {}
    Result<contract::ReceiptResponse> GetOrderReceipt(const Ctx& ctx, const Uuid& order_id,
                                                      contract::ReceiptFormat format) override;

private:
    ReceiptProcessor& receipts_;
};

}  // namespace pos::service
