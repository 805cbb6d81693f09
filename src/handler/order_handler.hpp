#pragma once
// HTTP side of the order slice. One class serves every order route; each family of operations
// lives in a source file of its own and answers through the helpers below.
#include <optional>
#include <string_view>

#include "handler/reply.hpp"
#include "http/context.hpp"
#include "service/order_service.hpp"
#include "validator/order_validator.hpp"

namespace pos::handler {

// The family's codes; none has a status of its own, so each failure is answered 500.
namespace order_code {
inline constexpr std::string_view kInvalidID = "invalid_id";
inline constexpr std::string_view kInvalidRequest = "invalid_request";
inline constexpr std::string_view kInvalidQuery = "invalid_query_parameters";
inline constexpr std::string_view kInternal = "internal_error";
inline constexpr std::string_view kUnauthorized = "unauthorized";
}  // namespace order_code

class OrderHandler {
public:
    OrderHandler(OrderService& service, OrderValidator& validator)
        : service_(service), validator_(validator) {}

    // order_handler.cpp: opening orders and adding lines
    void CreateOrder(http::Context& c);
    void AddToOrder(http::Context& c);
    // order_upkeep_handler.cpp: reading, listing, updating, naming the customer
    void ListOrders(http::Context& c);
    void GetOrderByID(http::Context& c);
    void UpdateOrder(http::Context& c);
    void SetOrderCustomer(http::Context& c);
    // order_payment_handler.cpp: payments and payment refunds
    void CreatePayment(http::Context& c);
    void RefundPayment(http::Context& c);
    // order_void_handler.cpp: voids and order refunds
    void VoidOrder(http::Context& c);
    void RefundOrder(http::Context& c);
    // order_event_handler.cpp: the history
    void ListOrderEvents(http::Context& c);

private:
    static constexpr std::string_view kName = "OrderHandler";

    // The path's id, or nullopt after answering "invalid_id" with the UUID parser's message
    // (or `message`, where the operation words it itself).
    static std::optional<Uuid> PathID(Reply& r, std::optional<std::string_view> message = std::nullopt);

    // The body bound to T, or nullopt after answering "invalid_request" with the decoder's message.
    template <class T>
    static std::optional<T> Body(Reply& r) {
        auto req = binding::Bind<T>(r.http().request.body);
        if (req) return std::move(*req);
        r.Failure(order_code::kInvalidRequest, req.error().Message());
        return std::nullopt;
    }

    // True when the validator passed; otherwise answered with its code and message.
    static bool Checked(Reply& r, const validator::Check& bad) {
        if (!bad) return true;
        r.Failure(bad->code, bad->message);
        return false;
    }

    // The service's result as the envelope's data, or its error in full under "internal_error".
    template <class T>
    static void Answer(Reply& r, const Result<T>& result) {
        if (!result) return r.Failure(order_code::kInternal, result.error().Message());
        r.Success(*result);
    }
    // A result without a record: `data` on success.
    template <class T>
    static void Answer(Reply& r, const Status& result, const T& data) {
        if (!result) return r.Failure(order_code::kInternal, result.error().Message());
        r.Success(data);
    }

    OrderService& service_;
    OrderValidator& validator_;
};

}  // namespace pos::handler
