#pragma once
// Receipts of orders: the caller's order with its lines and payments (another organization's is
// missing), its outlet's printer profile and the order's time in the outlet's zone, laid out and
// written in the format asked for.
#include "contract/receipt_contract.hpp"
#include "db/pool.hpp"
#include "receipt/layout.hpp"
#include "repository/order_repository.hpp"
#include "repository/outlet_setting_repository.hpp"
#include "util/ctx.hpp"

namespace pos::processor {

class ReceiptProcessor {
public:
    ReceiptProcessor(db::Pool& db, repository::OrderRepository& orders,
                     repository::OutletSettingRepository& settings)
        : db_(db), orders_(orders), settings_(settings) {}

    Result<contract::ReceiptResponse> GetOrderReceipt(const Ctx& ctx, const Uuid& order_id,
                                                      contract::ReceiptFormat format);

private:
    Result<receipt::Receipt> Assemble(const Ctx& ctx, const Uuid& order_id);

    db::Pool& db_;
    repository::OrderRepository& orders_;
    repository::OutletSettingRepository& settings_;
};

}  // namespace pos::processor
