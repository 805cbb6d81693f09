#pragma once
// An order of one outlet. The record is also the wire order: the organization, customer, cost,
// payment status and the void and refund bookkeeping stay internal, and so do the payments.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "entities/order_item.hpp"
#include "entities/order_payment.hpp"
#include "util/binding.hpp"
#include "util/json.hpp"
#include "util/uuid.hpp"

namespace pos::entities {

using OrderStatus = std::string;
using PaymentStatus = std::string;
using OrderType = std::string;

namespace order_status {
inline constexpr std::string_view kPending = "pending";
inline constexpr std::string_view kPreparing = "preparing";
inline constexpr std::string_view kReady = "ready";
inline constexpr std::string_view kCompleted = "completed";  // fully paid
inline constexpr std::string_view kCancelled = "cancelled";  // voided
}  // namespace order_status

namespace payment_status {
inline constexpr std::string_view kPending = "pending";
// The value for an order paid in part: a payment left a balance.
inline constexpr std::string_view kPartialRefunded = "partial-refunded";
inline constexpr std::string_view kCompleted = "completed";
}  // namespace payment_status

namespace order_type {
inline constexpr std::string_view kDineIn = "dine_in";
inline constexpr std::string_view kTakeout = "takeout";
inline constexpr std::string_view kDelivery = "delivery";
}  // namespace order_type

// One of the three known order types; nothing refuses the others.
bool IsValidOrderType(std::string_view type);

struct Order {
    Uuid id;
    Uuid organization_id;
    std::string order_number;
    Uuid outlet_id;
    Uuid user_id;  // who opened it
    std::optional<Uuid> customer_id;
    std::optional<std::string> table_number;
    OrderType order_type;
    OrderStatus status{order_status::kPending};
    double subtotal = 0;  // sum of line totals
    double tax_amount = 0;
    double discount_amount = 0;
    double total_amount = 0;
    double total_cost = 0;  // sum of line costs
    PaymentStatus payment_status{payment_status::kPending};
    double refund_amount = 0;
    bool is_void = false;
    bool is_refund = false;
    std::optional<std::string> void_reason;
    std::optional<TimePoint> voided_at;
    std::optional<Uuid> voided_by;
    std::optional<std::string> refund_reason;
    std::optional<TimePoint> refunded_at;
    std::optional<Uuid> refunded_by;
    std::optional<std::string> notes;  // wire only: orders keep no notes, so always null
    Json metadata = Json::object();
    TimePoint created_at{};
    TimePoint updated_at{};

    std::vector<OrderItem> order_items;
    std::vector<Payment> payments;

    bool CanBeModified() const { return status == order_status::kPending; }
    bool CanBeCancelled() const {
        return status != order_status::kCompleted && status != order_status::kCancelled;
    }
    // Sum of the loaded payments that are completed.
    double GetTotalPaid() const;
    bool IsFullyPaid() const;
    // An empty order number becomes "ORD/<unix seconds>"; only an insert that bypasses numbering
    // relies on it.
    void FillOrderNumber(TimePoint now);
};

}  // namespace pos::entities

namespace pos::binding {

template <>
struct Contract<entities::Order> {
    using T = entities::Order;
    static constexpr std::string_view kName = "Order";
    static constexpr auto kFields = std::make_tuple(
        F("id", "ID", &T::id), F("organization_id", "OrganizationID", &T::organization_id).Hidden(),
        F("order_number", "OrderNumber", &T::order_number).Chars(50),
        F("outlet_id", "OutletID", &T::outlet_id), F("user_id", "UserID", &T::user_id),
        F("customer_id", "CustomerID", &T::customer_id).Hidden(),
        F("table_number", "TableNumber", &T::table_number).Chars(20),
        F("order_type", "OrderType", &T::order_type).Chars(50), F("status", "Status", &T::status).Chars(50),
        F("subtotal", "Subtotal", &T::subtotal), F("tax_amount", "TaxAmount", &T::tax_amount),
        F("discount_amount", "DiscountAmount", &T::discount_amount),
        F("total_amount", "TotalAmount", &T::total_amount),
        F("total_cost", "TotalCost", &T::total_cost).Hidden(),
        F("payment_status", "PaymentStatus", &T::payment_status).Chars(50).Hidden(),
        F("refund_amount", "RefundAmount", &T::refund_amount).Hidden(),
        F("is_void", "IsVoid", &T::is_void).Hidden(), F("is_refund", "IsRefund", &T::is_refund).Hidden(),
        F("void_reason", "VoidReason", &T::void_reason).Chars(255).Hidden(),
        F("voided_at", "VoidedAt", &T::voided_at).Hidden(),
        F("voided_by", "VoidedBy", &T::voided_by).Hidden(),
        F("refund_reason", "RefundReason", &T::refund_reason).Chars(255).Hidden(),
        F("refunded_at", "RefundedAt", &T::refunded_at).Hidden(),
        F("refunded_by", "RefundedBy", &T::refunded_by).Hidden(), F("notes", "Notes", &T::notes).NotStored(),
        F("metadata", "Metadata", &T::metadata).OmitEmpty(), F("created_at", "CreatedAt", &T::created_at),
        F("updated_at", "UpdatedAt", &T::updated_at),
        F("order_items", "OrderItems", &T::order_items).NotStored().OmitEmpty(),
        F("payments", "Payments", &T::payments).NotStored().Hidden());
};

}  // namespace pos::binding
