#pragma once
// Orders, payments and stock made for the sales suites: catalog rows written directly with exact
// prices, orders opened and paid through the API, and figures read back through SQL.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <latch>
#include <thread>
#include <vector>

#include "support/catalog_fixtures.hpp"
#include "support/tenant_suite.hpp"

namespace pos::testing::sales {

using catalog::Data;
using catalog::ExpectError;

template <class Suite>
class SalesSuite : public TenantSuite<Suite> {
protected:
    using Base = TenantSuite<Suite>;

    // One statement; fails the test when it fails.
    static db::Rows Sql(const std::string& sql, const db::Params& params = {}) {
        auto r = Base::server_->Pool().ExecWrite(sql, params);
        EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().Message()) << "\n" << sql;
        return r ? std::move(*r) : db::Rows{};
    }
    // The first column of the first row as text ("" when there is none).
    static std::string Text(const std::string& sql, const db::Params& params = {}) {
        auto rows = Sql(sql, params);
        return rows.Size() ? rows[0].String(0) : std::string();
    }

    static Uuid Product(const SeededTenant& t, const std::string& price, const std::string& cost = "0") {
        Uuid category = Uuid::NewV4(), id = Uuid::NewV4();
        Sql("INSERT INTO categories (id, organization_id, name) VALUES ($1, $2, $3)",
            {db::P(category), db::P(t.organization_id), db::P("Cat " + category.String())});
        Sql("INSERT INTO products (id, organization_id, category_id, name, price, cost) VALUES "
            "($1,$2,$3,$4,$5,$6)",
            {db::P(id), db::P(t.organization_id), db::P(category), db::P("Item " + id.String()), db::P(price),
             db::P(cost)});
        return id;
    }
    static Uuid Outlet(const SeededTenant& t, const std::string& tax_rate = "0") {
        Uuid id = Uuid::NewV4();
        Sql("INSERT INTO outlets (id, organization_id, name, tax_rate) VALUES ($1, $2, 'Till', $3)",
            {db::P(id), db::P(t.organization_id), db::P(tax_rate)});
        return id;
    }
    static Uuid Method(const SeededTenant& t) {
        Uuid id = Uuid::NewV4();
        Sql("INSERT INTO payment_methods (id, organization_id, name, type) VALUES ($1, $2, $3, 'cash')",
            {db::P(id), db::P(t.organization_id), db::P("Cash " + id.String())});
        return id;
    }
    static void Stock(const Uuid& product, const Uuid& outlet, int64_t quantity) {
        Sql("INSERT INTO inventory (outlet_id, product_id, quantity) VALUES ($1, $2, $3)",
            {db::P(outlet), db::P(product), db::P(quantity)});
    }
    // The stock of a product at an outlet, or "none" without a row.
    static std::string StockOf(const Uuid& product, const Uuid& outlet) {
        auto q = Text("SELECT quantity::text FROM inventory WHERE product_id = $1 AND outlet_id = $2",
                      {db::P(product), db::P(outlet)});
        return q.empty() ? "none" : q;
    }

    struct Line {
        Uuid product;
        int quantity;
    };
    struct Sale {
        Uuid id;
        Uuid outlet;
        std::vector<Uuid> lines;  // in the order given
    };
    // A pending order of `lines` at `outlet`, opened through the API.
    Sale Open(const Uuid& outlet, const std::vector<Line>& lines, const SeededTenant& t = *Base::tenant_) {
        OrderedJson items = OrderedJson::array();
        for (const auto& l : lines)
            items.push_back({{"product_id", l.product.String()}, {"quantity", l.quantity}});
        Json d = Data(Base::client_->Post(
            "/api/v1/orders",
            json::Dump(OrderedJson{
                {"outlet_id", outlet.String()}, {"order_type", "dine_in"}, {"order_items", items}}),
            t.admin.Auth()));
        Sale s{Uuid::ParseOrNil(d.is_object() ? d["id"].get<std::string>() : ""), outlet, {}};
        if (d.is_object())
            for (const auto& item : d["order_items"])
                s.lines.push_back(Uuid::ParseOrNil(item["id"].get<std::string>()));
        return s;
    }
    // An order of one line of `quantity` units at `price`, at an untaxed outlet of its own.
    Sale OpenSimple(const std::string& price, int quantity = 1, const SeededTenant& t = *Base::tenant_) {
        return Open(Outlet(t), {{Product(t, price), quantity}}, t);
    }

    HttpResponse Post(const std::string& path, const OrderedJson& body,
                      const SeededTenant& t = *Base::tenant_) {
        return Base::client_->Post("/api/v1" + path, json::Dump(body), t.admin.Auth());
    }
    static OrderedJson Payment(const Uuid& order, const Uuid& method, double amount) {
        return {{"order_id", order.String()}, {"payment_method_id", method.String()}, {"amount", amount}};
    }
    HttpResponse Pay(const Uuid& order, const Uuid& method, double amount) {
        return Post("/payments", Payment(order, method, amount));
    }

    // The order's stored figures and flags, space separated, in the order of `columns`.
    static std::string OrderRow(const Uuid& order, const std::string& columns) {
        return Text("SELECT concat_ws(' ', " + columns + ") FROM orders WHERE id = $1", {db::P(order)});
    }
    static std::string LineRow(const Uuid& line, const std::string& columns) {
        return Text("SELECT concat_ws(' ', " + columns + ") FROM order_items WHERE id = $1", {db::P(line)});
    }

    // Runs `n` calls of `fn(i)` at once on threads of their own and waits for all of them; each
    // call is an HTTP request bounded by the client's timeout, and the whole run must end well
    // within `limit`.
    static void RunTogether(int n, const std::function<void(int)>& fn,
                            std::chrono::seconds limit = std::chrono::seconds(60)) {
        std::latch start(n);
        std::vector<std::thread> threads;
        const auto began = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i)
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                fn(i);
            });
        for (auto& th : threads) th.join();
        EXPECT_LT(std::chrono::steady_clock::now() - began, limit);
    }
};

}  // namespace pos::testing::sales
