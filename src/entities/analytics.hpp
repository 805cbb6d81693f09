/*
 * Gives the sales, payment and profit reports their plain value types, then lists the members of
 * each row type in a Contract specialisation. The structs hold no logic and check no relation
 * between their figures, so whoever fills one must keep them consistent. Binding code goes by
 * kFields to pair a name with a member, so a new figure needs both the struct member and its
 * kFields entry. ProfitLossAnalytics is the one type made of the others rather than of single
 * figures.
 */
#pragma once
// The figures the reports are made of, as the database aggregates them. Each record is read from
// a result row by column name and is also its wire shape; `percentage` is the one figure added in
// code, so it is not a column.
#include <cstdint>
#include <string>
#include <vector>

#include "util/binding.hpp"
#include "util/json.hpp"
#include "util/uuid.hpp"

namespace pos::entities {

// One time bucket of sales.
struct SalesAnalytics {
    // The braces value-initialise the time, so a bucket that was never filled does not hold an
    // indeterminate date.
    TimePoint date{};
    // Money is binary floating point in these records, so sums can be off in the last digits (0.1
    // + 0.2 is not exactly 0.3); compare amounts with a tolerance, not with ==.
    double sales = 0;
    int64_t orders = 0;
    int64_t items = 0;
    double tax = 0;
    double discount = 0;
    // Held as its own figure, not computed from the members above; changing one of those leaves it
    // as it was.
    double net_sales = 0;
};

// One product's sales.
struct ProductAnalytics {
    Uuid product_id;
    std::string product_name;
    Uuid category_id;
    std::string category_name;
    int64_t quantity_sold = 0;
    double revenue = 0;
    // Averages do not combine by averaging: 10 units at 2.00 and 1 unit at 13.00 come to 3.00 a
    // unit, not 7.50.
    double average_price = 0;
    int64_t order_count = 0;
};

// One payment method's takings.
struct PaymentMethodAnalytics {
    Uuid payment_method_id;
    std::string payment_method_name;
    std::string payment_method_type;
    double total_amount = 0;
    int64_t order_count = 0;
    int64_t payment_count = 0;
    // No row fills this, so it stays 0 until code sets it; the share depends on the whole report's
    // total, not on this record alone.
    double percentage = 0;  // share of the report's total, in code
};

// One set of totals with no date of its own, unlike the bucket records, so the caller has to keep
// track of the period it covers.
struct DashboardOverview {
    double total_sales = 0;
    int64_t total_orders = 0;
    double average_order_value = 0;
    int64_t total_customers = 0;
    int64_t voided_orders = 0;
    int64_t refunded_orders = 0;
};

// Margins and ratios are percentages, not fractions.
struct ProfitLossSummary {
    double total_revenue = 0;
    double total_cost = 0;
    double gross_profit = 0;
    // A quarter is held as 25, not 0.25, so applying it to an amount needs a division by 100.
    double gross_profit_margin = 0;
    double total_tax = 0;
    double total_discount = 0;
    double net_profit = 0;
    double net_profit_margin = 0;
    int64_t total_orders = 0;
    double average_profit = 0;
    double profitability_ratio = 0;
};

// One time bucket of profit and loss.
struct ProfitLossData {
    TimePoint date{};
    double revenue = 0;
    double cost = 0;
    double gross_profit = 0;
    // Bucket margins cannot be added or plainly averaged into one for the period: 10 on 100 and 90
    // on 300 are 10 and 30 percent, yet together they are 100 on 400, or 25 percent.
    double gross_profit_margin = 0;
    double tax = 0;
    double discount = 0;
    double net_profit = 0;
    double net_profit_margin = 0;
    int64_t orders = 0;
};

// One product's profit.
struct ProductProfitData {
    Uuid product_id;
    std::string product_name;
    Uuid category_id;
    std::string category_name;
    int64_t quantity_sold = 0;
    double revenue = 0;
    double cost = 0;
    double gross_profit = 0;
    double gross_profit_margin = 0;
    double average_price = 0;
    double average_cost = 0;
    double profit_per_unit = 0;
};

// The summary is held next to the lists, not derived from them, so filtering either list leaves
// its totals as they were.
struct ProfitLossAnalytics {
    ProfitLossSummary summary;
    std::vector<ProfitLossData> data;
    // Keyed by product where data is keyed by time, so equal indexes in the two lists have nothing
    // to do with each other.
    std::vector<ProductProfitData> product_data;
};

}  // namespace pos::entities

namespace pos::binding {

// Comes after the struct because &T::date needs the complete type, and must be seen before
// Contract<SalesAnalytics> is first used, or the primary template would be chosen.
template <>
struct Contract<entities::SalesAnalytics> {
    using T = entities::SalesAnalytics;
    static constexpr std::string_view kName = "SalesAnalytics";
    // A tuple rather than an array, since the member pointers differ in type. Static constexpr
    // members are implicitly inline, so many source files may include this header.
    static constexpr auto kFields = std::make_tuple(
        F("date", "Date", &T::date), F("sales", "Sales", &T::sales), F("orders", "Orders", &T::orders),
        F("items", "Items", &T::items), F("tax", "Tax", &T::tax), F("discount", "Discount", &T::discount),
        F("net_sales", "NetSales", &T::net_sales));
};

template <>
struct Contract<entities::ProductAnalytics> {
    using T = entities::ProductAnalytics;
    static constexpr std::string_view kName = "ProductAnalytics";
    // Lists every member of the record, in declaration order; one left out would still compile but
    // go unmapped.
    static constexpr auto kFields = std::make_tuple(
        F("product_id", "ProductID", &T::product_id), F("product_name", "ProductName", &T::product_name),
        F("category_id", "CategoryID", &T::category_id),
        F("category_name", "CategoryName", &T::category_name),
        F("quantity_sold", "QuantitySold", &T::quantity_sold), F("revenue", "Revenue", &T::revenue),
        F("average_price", "AveragePrice", &T::average_price),
        F("order_count", "OrderCount", &T::order_count));
};

template <>
struct Contract<entities::PaymentMethodAnalytics> {
    using T = entities::PaymentMethodAnalytics;
    static constexpr std::string_view kName = "PaymentMethodAnalytics";
    // NotStored on the last entry keeps a read from expecting a column that the query does not
    // return.
    static constexpr auto kFields = std::make_tuple(
        F("payment_method_id", "PaymentMethodID", &T::payment_method_id),
        F("payment_method_name", "PaymentMethodName", &T::payment_method_name),
        F("payment_method_type", "PaymentMethodType", &T::payment_method_type),
        F("total_amount", "TotalAmount", &T::total_amount), F("order_count", "OrderCount", &T::order_count),
        F("payment_count", "PaymentCount", &T::payment_count),
        F("percentage", "Percentage", &T::percentage).NotStored());
};

template <>
struct Contract<entities::DashboardOverview> {
    using T = entities::DashboardOverview;
    static constexpr std::string_view kName = "DashboardOverview";
    // The compiler cannot notice a name paired with the wrong member of the same type: swapping
    // &T::voided_orders and &T::refunded_orders would still build.
    static constexpr auto kFields = std::make_tuple(
        F("total_sales", "TotalSales", &T::total_sales), F("total_orders", "TotalOrders", &T::total_orders),
        F("average_order_value", "AverageOrderValue", &T::average_order_value),
        F("total_customers", "TotalCustomers", &T::total_customers),
        F("voided_orders", "VoidedOrders", &T::voided_orders),
        F("refunded_orders", "RefundedOrders", &T::refunded_orders));
};

template <>
struct Contract<entities::ProfitLossSummary> {
    using T = entities::ProfitLossSummary;
    static constexpr std::string_view kName = "ProfitLossSummary";
    static constexpr auto kFields = std::make_tuple(
        F("total_revenue", "TotalRevenue", &T::total_revenue), F("total_cost", "TotalCost", &T::total_cost),
        F("gross_profit", "GrossProfit", &T::gross_profit),
        F("gross_profit_margin", "GrossProfitMargin", &T::gross_profit_margin),
        F("total_tax", "TotalTax", &T::total_tax), F("total_discount", "TotalDiscount", &T::total_discount),
        F("net_profit", "NetProfit", &T::net_profit),
        F("net_profit_margin", "NetProfitMargin", &T::net_profit_margin),
        F("total_orders", "TotalOrders", &T::total_orders),
        F("average_profit", "AverageProfit", &T::average_profit),
        F("profitability_ratio", "ProfitabilityRatio", &T::profitability_ratio));
};

template <>
struct Contract<entities::ProfitLossData> {
    using T = entities::ProfitLossData;
    static constexpr std::string_view kName = "ProfitLossData";
    // The names here lack the summary's total_ prefix (revenue, not total_revenue), so queries for
    // the two records need different column aliases.
    static constexpr auto kFields = std::make_tuple(
        F("date", "Date", &T::date), F("revenue", "Revenue", &T::revenue), F("cost", "Cost", &T::cost),
        F("gross_profit", "GrossProfit", &T::gross_profit),
        F("gross_profit_margin", "GrossProfitMargin", &T::gross_profit_margin), F("tax", "Tax", &T::tax),
        F("discount", "Discount", &T::discount), F("net_profit", "NetProfit", &T::net_profit),
        F("net_profit_margin", "NetProfitMargin", &T::net_profit_margin), F("orders", "Orders", &T::orders));
};

template <>
struct Contract<entities::ProductProfitData> {
    using T = entities::ProductProfitData;
    static constexpr std::string_view kName = "ProductProfitData";
    static constexpr auto kFields = std::make_tuple(
        F("product_id", "ProductID", &T::product_id), F("product_name", "ProductName", &T::product_name),
        F("category_id", "CategoryID", &T::category_id),
        F("category_name", "CategoryName", &T::category_name),
        F("quantity_sold", "QuantitySold", &T::quantity_sold), F("revenue", "Revenue", &T::revenue),
        F("cost", "Cost", &T::cost), F("gross_profit", "GrossProfit", &T::gross_profit),
        F("gross_profit_margin", "GrossProfitMargin", &T::gross_profit_margin),
        F("average_price", "AveragePrice", &T::average_price),
        F("average_cost", "AverageCost", &T::average_cost),
        F("profit_per_unit", "ProfitPerUnit", &T::profit_per_unit));
};

}  // namespace pos::binding
