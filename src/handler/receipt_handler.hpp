#pragma once
// The printed order: GET /api/v1/orders/:id/receipt. Failures answer the Operation family's
// envelope; a receipt answers its own content type.
#include "app/wire.hpp"
#include "http/context.hpp"
#include "processor/receipt_processor.hpp"

namespace pos::handler {

class ReceiptHandler {
public:
    explicit ReceiptHandler(processor::ReceiptProcessor& receipts) : receipts_(receipts) {}

    // Makes the slice and declares its route.
    static void Mount(app::Wire& w);

    void GetOrderReceipt(http::Context& c);

private:
    processor::ReceiptProcessor& receipts_;
};

}  // namespace pos::handler
