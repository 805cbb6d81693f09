#pragma once
// The printed order: GET /api/v1/orders/:id/receipt. Failures answer the order family's
// envelope; a receipt answers its own content type.
#include "handler/reply.hpp"
#include "http/context.hpp"
#include "service/receipt_service.hpp"

namespace pos::handler {

class ReceiptHandler {
public:
    explicit ReceiptHandler(ReceiptService& service) : service_(service) {}

    void GetOrderReceipt(http::Context& c);

private:
    ReceiptService& service_;
};

}  // namespace pos::handler
