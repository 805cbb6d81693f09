/*
 * Carries a report query from its text form to a typed request, and the finished report back out
 * as JSON. AnalyticsQuery holds the dates as text, AnalyticsRequest holds them as optional time
 * points, and the five responses repeat the organization, outlet and period beside the figures.
 * Each response and summary declared here has a Contract specialization further down that pairs
 * JSON keys with member pointers, so a new member needs an entry there too. Nothing here computes
 * a figure.
 */
#pragma once
// Wire records of the analytics endpoints. The five reports take the same query parameters
// (each reads the ones it names), so one query record and one request record serve them all.
// Lists of the first four reports are written as null when empty, hence the optional vectors.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "entities/analytics.hpp"
#include "util/binding.hpp"
#include "util/json.hpp"
#include "util/uuid.hpp"

namespace pos::contract {

// The words a report may be grouped by.
inline constexpr binding::ValueList kAnalyticsGroupings{"day", "hour", "week", "month"};

// The query as bound: dates still as DD-MM-YYYY text.
struct AnalyticsQuery {
    Uuid organization_id;  // the caller's, whatever the query said
    std::optional<Uuid> outlet_id;
    std::string date_from;
    std::string date_to;
    // Preset to a word from kAnalyticsGroupings, so a query that names no grouping still holds a
    // valid one.
    std::string group_by = "day";
    int64_t limit = 10;
};

// What the service and processor take. An absent date is one that was missing or unreadable.
struct AnalyticsRequest {
    Uuid organization_id;
    std::optional<Uuid> outlet_id;
    std::optional<TimePoint> date_from;
    std::optional<TimePoint> date_to;
    // Has no preset, unlike group_by in AnalyticsQuery: it stays empty until the code that builds
    // the request copies the word over.
    std::string group_by;
    int64_t limit = 10;
};

// The average is stored, not derived from the totals beside it, so the code that fills the record
// must set it too; changing a total alone leaves it stale. The zero presets make an unfilled
// summary read as zeros and not as indeterminate values.
struct PaymentMethodSummary {
    double total_amount = 0;
    int64_t total_orders = 0;
    int64_t total_payments = 0;
    double average_order_value = 0;
};

struct PaymentMethodAnalyticsResponse {
    Uuid organization_id;
    std::optional<Uuid> outlet_id;
    TimePoint date_from{};
    TimePoint date_to{};
    std::string group_by;
    PaymentMethodSummary summary;
    // nullopt and an engaged but empty vector are different values: leave the list unset when
    // there are no rows, since that is the state meant for null on the wire.
    std::optional<std::vector<entities::PaymentMethodAnalytics>> data;
};

// net_sales is a figure of its own; nothing here checks it against total_sales, total_tax and
// total_discount.
struct SalesSummary {
    double total_sales = 0;
    int64_t total_orders = 0;
    int64_t total_items = 0;
    double average_order_value = 0;
    double total_tax = 0;
    double total_discount = 0;
    double net_sales = 0;
};

struct SalesAnalyticsResponse {
    Uuid organization_id;
    std::optional<Uuid> outlet_id;
    TimePoint date_from{};
    TimePoint date_to{};
    std::string group_by;
    SalesSummary summary;
    std::optional<std::vector<entities::SalesAnalytics>> data;
};

// Has neither group_by nor a summary, unlike the payment, sales and profit-loss responses, so a
// grouping sent in the query is not echoed here.
struct ProductAnalyticsResponse {
    Uuid organization_id;
    std::optional<Uuid> outlet_id;
    TimePoint date_from{};
    TimePoint date_to{};
    std::optional<std::vector<entities::ProductAnalytics>> data;
};

// Reuses the row types of the product, payment and sales reports, so a change to one of those
// entities alters both that report and the dashboard. The three lists are separately optional: one
// can be null while the others have rows.
struct DashboardAnalyticsResponse {
    Uuid organization_id;
    std::optional<Uuid> outlet_id;
    TimePoint date_from{};
    TimePoint date_to{};
    entities::DashboardOverview overview;
    std::optional<std::vector<entities::ProductAnalytics>> top_products;
    std::optional<std::vector<entities::PaymentMethodAnalytics>> payment_methods;
    std::optional<std::vector<entities::SalesAnalytics>> recent_sales;
};

struct ProfitLossAnalyticsResponse {
    Uuid organization_id;
    std::optional<Uuid> outlet_id;
    TimePoint date_from{};
    TimePoint date_to{};
    std::string group_by;
    entities::ProfitLossSummary summary;
    // Plain vectors, so there is no unset state as in the other reports: no rows means an empty
    // list.
    std::vector<entities::ProfitLossData> data;
    std::vector<entities::ProductProfitData> product_data;
};

}  // namespace pos::contract

namespace pos::binding {

// The summary is specialized before the response that holds it: C++ requires a specialization to
// be declared before the first use that would instantiate the general template.
template <>
struct Contract<contract::PaymentMethodSummary> {
    using T = contract::PaymentMethodSummary;
    static constexpr std::string_view kName = "PaymentMethodSummary";
    static constexpr auto kFields =
        std::make_tuple(F("total_amount", "TotalAmount", &T::total_amount),
                        F("total_orders", "TotalOrders", &T::total_orders),
                        F("total_payments", "TotalPayments", &T::total_payments),
                        F("average_order_value", "AverageOrderValue", &T::average_order_value));
};

template <>
struct Contract<contract::PaymentMethodAnalyticsResponse> {
    using T = contract::PaymentMethodAnalyticsResponse;
    static constexpr std::string_view kName = "PaymentMethodAnalyticsResponse";
    // outlet_id is marked OmitEmpty in this contract alone; the other four responses list it
    // without the mark, so look at each one when changing how a missing outlet is written.
    static constexpr auto kFields = std::make_tuple(
        F("organization_id", "OrganizationID", &T::organization_id),
        F("outlet_id", "OutletID", &T::outlet_id).OmitEmpty(), F("date_from", "DateFrom", &T::date_from),
        F("date_to", "DateTo", &T::date_to), F("group_by", "GroupBy", &T::group_by),
        F("summary", "Summary", &T::summary), F("data", "Data", &T::data));
};

template <>
struct Contract<contract::SalesSummary> {
    using T = contract::SalesSummary;
    static constexpr std::string_view kName = "SalesSummary";
    // Member pointers tie each entry to T: renaming a member breaks the build here, while a
    // mistyped key string still compiles and changes the JSON.
    static constexpr auto kFields = std::make_tuple(
        F("total_sales", "TotalSales", &T::total_sales), F("total_orders", "TotalOrders", &T::total_orders),
        F("total_items", "TotalItems", &T::total_items),
        F("average_order_value", "AverageOrderValue", &T::average_order_value),
        F("total_tax", "TotalTax", &T::total_tax), F("total_discount", "TotalDiscount", &T::total_discount),
        F("net_sales", "NetSales", &T::net_sales));
};

template <>
struct Contract<contract::SalesAnalyticsResponse> {
    using T = contract::SalesAnalyticsResponse;
    static constexpr std::string_view kName = "SalesAnalyticsResponse";
    static constexpr auto kFields =
        std::make_tuple(F("organization_id", "OrganizationID", &T::organization_id),
                        F("outlet_id", "OutletID", &T::outlet_id), F("date_from", "DateFrom", &T::date_from),
                        F("date_to", "DateTo", &T::date_to), F("group_by", "GroupBy", &T::group_by),
                        F("summary", "Summary", &T::summary), F("data", "Data", &T::data));
};

template <>
struct Contract<contract::ProductAnalyticsResponse> {
    using T = contract::ProductAnalyticsResponse;
    static constexpr std::string_view kName = "ProductAnalyticsResponse";
    static constexpr auto kFields =
        std::make_tuple(F("organization_id", "OrganizationID", &T::organization_id),
                        F("outlet_id", "OutletID", &T::outlet_id), F("date_from", "DateFrom", &T::date_from),
                        F("date_to", "DateTo", &T::date_to), F("data", "Data", &T::data));
};

template <>
struct Contract<contract::DashboardAnalyticsResponse> {
    using T = contract::DashboardAnalyticsResponse;
    static constexpr std::string_view kName = "DashboardAnalyticsResponse";
    static constexpr auto kFields =
        std::make_tuple(F("organization_id", "OrganizationID", &T::organization_id),
                        F("outlet_id", "OutletID", &T::outlet_id), F("date_from", "DateFrom", &T::date_from),
                        F("date_to", "DateTo", &T::date_to), F("overview", "Overview", &T::overview),
                        F("top_products", "TopProducts", &T::top_products),
                        F("payment_methods", "PaymentMethods", &T::payment_methods),
                        F("recent_sales", "RecentSales", &T::recent_sales));
};

template <>
struct Contract<contract::ProfitLossAnalyticsResponse> {
    using T = contract::ProfitLossAnalyticsResponse;
    static constexpr std::string_view kName = "ProfitLossAnalyticsResponse";
    static constexpr auto kFields =
        std::make_tuple(F("organization_id", "OrganizationID", &T::organization_id),
                        F("outlet_id", "OutletID", &T::outlet_id), F("date_from", "DateFrom", &T::date_from),
                        F("date_to", "DateTo", &T::date_to), F("group_by", "GroupBy", &T::group_by),
                        F("summary", "Summary", &T::summary), F("data", "Data", &T::data),
                        F("product_data", "ProductData", &T::product_data));
};

}  // namespace pos::binding
