/*
 * A Payment records one amount taken for an order by one payment method, and its PaymentOrderItem
 * rows say how much of it goes to which order line. The status string decides whether a payment
 * counts as successful and can be refunded. The two Contract specializations list the fields by
 * wire name, and a member left out of its list, as payment_method is, has no part in the binding.
 */
#pragma once
// Payments taken against an order and their allocation to order lines. The records are also
// their wire shapes.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "entities/payment_method.hpp"
#include "util/binding.hpp"
#include "util/json.hpp"
#include "util/uuid.hpp"

namespace pos::entities {

using PaymentTransactionStatus = std::string;

namespace payment_transaction_status {
inline constexpr std::string_view kPending = "pending";  // the column default; never written
// The one status that IsSuccessful and CanBeRefunded accept.
inline constexpr std::string_view kCompleted = "completed";
inline constexpr std::string_view kRefunded = "refunded";
}  // namespace payment_transaction_status

// The part of a payment assigned to one order line.
struct PaymentOrderItem {
    Uuid id;
    Uuid payment_id;
    Uuid order_item_id;
    // A share of the payment's amount, held as a double like the other money fields; pos::money
    // turns such values into cents for exact sums.
    double amount = 0;
    TimePoint created_at{};
    TimePoint updated_at{};
};

struct Payment {
    Uuid id;
    Uuid order_id;
    Uuid payment_method_id;
    double amount = 0;
    PaymentTransactionStatus status{payment_transaction_status::kPending};
    std::optional<std::string> transaction_id;
    // The defaults describe an unsplit payment, part 1 of 1.
    int64_t split_number = 1;
    int64_t split_total = 1;
    std::optional<std::string> split_description;
    double refund_amount = 0;
    std::optional<std::string> refund_reason;
    std::optional<TimePoint> refunded_at;
    std::optional<Uuid> refunded_by;
    Json metadata = Json::object();
    TimePoint created_at{};
    TimePoint updated_at{};

    // Kept as records of their own, so the contract marks the list NotStored and a payment read
    // without them has it empty.
    std::vector<PaymentOrderItem> payment_order_items;
    // Null until something loads it, so test it before use. Copies of a Payment share the same
    // PaymentMethod object.
    std::shared_ptr<PaymentMethod> payment_method;  // loaded with the payment

    bool IsSuccessful() const { return status == payment_transaction_status::kCompleted; }
    // Looks at the status alone; refund_amount plays no part in the answer.
    bool CanBeRefunded() const { return IsSuccessful(); }
};

}  // namespace pos::entities

namespace pos::binding {

template <>
struct Contract<entities::PaymentOrderItem> {
    using T = entities::PaymentOrderItem;
    static constexpr std::string_view kName = "PaymentOrderItem";
    static constexpr auto kFields = std::make_tuple(
        F("id", "ID", &T::id), F("payment_id", "PaymentID", &T::payment_id),
        F("order_item_id", "OrderItemID", &T::order_item_id), F("amount", "Amount", &T::amount),
        F("created_at", "CreatedAt", &T::created_at), F("updated_at", "UpdatedAt", &T::updated_at));
};

template <>
struct Contract<entities::Payment> {
    using T = entities::Payment;
    static constexpr std::string_view kName = "Payment";
    // No field is Hidden here, unlike in Order and OrderItem, so the refund bookkeeping is part of
    // the wire shape. The optional fields carry OmitEmpty, while refund_amount doesn't.
    static constexpr auto kFields = std::make_tuple(
        F("id", "ID", &T::id), F("order_id", "OrderID", &T::order_id),
        F("payment_method_id", "PaymentMethodID", &T::payment_method_id), F("amount", "Amount", &T::amount),
        F("status", "Status", &T::status).Chars(50),
        F("transaction_id", "TransactionID", &T::transaction_id).Chars(255).OmitEmpty(),
        F("split_number", "SplitNumber", &T::split_number), F("split_total", "SplitTotal", &T::split_total),
        F("split_description", "SplitDescription", &T::split_description).Chars(255).OmitEmpty(),
        F("refund_amount", "RefundAmount", &T::refund_amount),
        F("refund_reason", "RefundReason", &T::refund_reason).Chars(255).OmitEmpty(),
        F("refunded_at", "RefundedAt", &T::refunded_at).OmitEmpty(),
        F("refunded_by", "RefundedBy", &T::refunded_by).OmitEmpty(),
        F("metadata", "Metadata", &T::metadata).OmitEmpty(), F("created_at", "CreatedAt", &T::created_at),
        F("updated_at", "UpdatedAt", &T::updated_at),
        F("payment_order_items", "PaymentOrderItems", &T::payment_order_items).NotStored().OmitEmpty());
};

}  // namespace pos::binding
