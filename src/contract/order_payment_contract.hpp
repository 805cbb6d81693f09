/*
 * Describes how a payment towards an order, or a refund of a payment, is sent. One payment can be
 * one share of a split bill and can also be spread over lines of the order, each with its own
 * amount. The Contract specializations hold the rules, and a payment's rules lead on into those of
 * its lines through "dive".
 */
#pragma once
// Wire records of payments and payment refunds. A payment is answered as the stored record,
// with its allocations.
#include <optional>
#include <string>
#include <vector>

#include "entities/order_payment.hpp"
#include "util/binding.hpp"
#include "util/json.hpp"
#include "util/uuid.hpp"

namespace pos::contract {

using PaymentResponse = entities::Payment;
using PaymentOrderItemResponse = entities::PaymentOrderItem;

// The part of a payment assigned to one line of the order.
struct CreatePaymentOrderItemRequest {
    Uuid order_item_id;
    double amount = 0;
};

struct CreatePaymentRequest {
    Uuid order_id;
    Uuid payment_method_id;
    double amount = 0;
    std::optional<std::string> transaction_id;
    // Together with split_total this places a payment in a split bill, such as 2 of 3. With both
    // left at 0 the payment is stored as 1 of 1.
    int64_t split_number = 0;  // 0: stored as 1
    int64_t split_total = 0;   // 0: stored as 1
    std::optional<std::string> split_description;
    std::vector<CreatePaymentOrderItemRequest> payment_order_items;
    std::optional<Json> metadata;
};

struct RefundPaymentRequest {
    double refund_amount = 0;
    std::optional<std::string> reason;
};

}  // namespace pos::contract

namespace pos::binding {

template <>
struct Contract<contract::CreatePaymentOrderItemRequest> {
    using T = contract::CreatePaymentOrderItemRequest;
    static constexpr std::string_view kName = "CreatePaymentOrderItemRequest";
    static constexpr auto kFields =
        std::make_tuple(F("order_item_id", "OrderItemID", &T::order_item_id, "required"),
                        F("amount", "Amount", &T::amount, "required,min=0"));
};

template <>
struct Contract<contract::CreatePaymentRequest> {
    using T = contract::CreatePaymentRequest;
    static constexpr std::string_view kName = "CreatePaymentRequest";
    // For the split fields "omitempty" lets 0 through, so leaving them out is valid although min=1
    // follows; -1 fails. Bounded keeps both within kIntegerColumn, since the members are 64 bits
    // wide. "dive" applies the line Contract above to each element of payment_order_items, and an
    // empty list passes.
    static constexpr auto kFields = std::make_tuple(
        F("order_id", "OrderID", &T::order_id, "required"),
        F("payment_method_id", "PaymentMethodID", &T::payment_method_id, "required"),
        F("amount", "Amount", &T::amount, "required,min=0"),
        F("transaction_id", "TransactionID", &T::transaction_id).Fits<entities::Payment>("transaction_id"),
        F("split_number", "SplitNumber", &T::split_number, "omitempty,min=1").Bounded(kIntegerColumn),
        F("split_total", "SplitTotal", &T::split_total, "omitempty,min=1").Bounded(kIntegerColumn),
        F("split_description", "SplitDescription", &T::split_description, "omitempty,max=255"),
        F("payment_order_items", "PaymentOrderItems", &T::payment_order_items, "omitempty,dive"),
        F("metadata", "Metadata", &T::metadata));
};

template <>
struct Contract<contract::RefundPaymentRequest> {
    using T = contract::RefundPaymentRequest;
    static constexpr std::string_view kName = "RefundPaymentRequest";
    // A reason may be left out; one that is sent passes at a length of 255 and fails at 256.
    static constexpr auto kFields =
        std::make_tuple(F("refund_amount", "RefundAmount", &T::refund_amount, "required,min=0"),
                        F("reason", "Reason", &T::reason, "omitempty,max=255"));
};

}  // namespace pos::binding
