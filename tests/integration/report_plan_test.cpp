// A report's plan must fit the range it covers, however many shorter ranges ran before it on the
// same connections. The test database loads auto_explain for every session, so PostgreSQL logs
// the plan of each statement the server runs: a plan made for the statement's values shows them
// as constants, a cached generic plan shows `$n` where a value goes.
#include <gtest/gtest.h>

#include <ctime>
#include <sstream>

#include "support/catalog_fixtures.hpp"
#include "support/fixtures.hpp"

using namespace pos;
using namespace pos::testing;

namespace {

db::Rows Sql(db::Pool& pool, const std::string& sql, const db::Params& params = {}) {
    auto r = pool.ExecWrite(sql, params);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().Message()) << "\n" << sql;
    return r ? std::move(*r) : db::Rows{};
}

// Each logged plan: the statement's text and the plan's lines.
struct LoggedPlan {
    std::string query;
    std::string plan;
};

std::vector<LoggedPlan> PlansIn(const std::string& log) {
    std::vector<LoggedPlan> out;
    std::istringstream in(log);
    std::string line;
    LoggedPlan* current = nullptr;
    while (std::getline(in, line)) {
        if (line.find("LOG:  duration: ") != std::string::npos && line.find("plan:") != std::string::npos) {
            out.emplace_back();
            current = &out.back();
        } else if (!line.empty() && (line[0] == '\t' || line[0] == ' ') && current) {
            if (auto at = line.find("Query Text: "); at != std::string::npos) {
                current->query = line.substr(at + 12);
            } else {
                current->plan += line + "\n";
            }
        } else {
            current = nullptr;
        }
    }
    return out;
}

// A day counted from today (UTC), as "DD-MM-YYYY" and as "YYYY-MM-DD".
std::tm DayTm(int days) {
    std::time_t t = std::time(nullptr) + static_cast<std::time_t>(days) * 86400;
    std::tm utc{};
    gmtime_r(&t, &utc);
    return utc;
}
std::string Day(int days) {
    auto d = DayTm(days);
    return fmt::format("{:02d}-{:02d}-{:04d}", d.tm_mday, d.tm_mon + 1, d.tm_year + 1900);
}
std::string IsoDay(int days) {
    auto d = DayTm(days);
    return fmt::format("{:04d}-{:02d}-{:02d}", d.tm_year + 1900, d.tm_mon + 1, d.tm_mday);
}

// `$1`, `$12`: a value the plan was not made for.
bool HasPlaceholder(const std::string& plan) {
    for (size_t at = plan.find('$'); at != std::string::npos; at = plan.find('$', at + 1))
        if (at + 1 < plan.size() && plan[at + 1] >= '0' && plan[at + 1] <= '9') return true;
    return false;
}

TEST(ReportPlanTest, ALongRangeAfterManyShortOnesIsPlannedForItsRange) {
    TestServer server({}, "error", [](config::Config& c) {
        db::Pool admin(c.database.DSN(), db::PoolOptions{1, 1, {}, std::chrono::milliseconds(200)});
        Sql(admin,
            fmt::format("ALTER DATABASE {} SET session_preload_libraries = 'auto_explain'", c.database.DB));
        Sql(admin, fmt::format("ALTER DATABASE {} SET auto_explain.log_min_duration = 0", c.database.DB));
    });
    auto& pool = server.Pool();
    const auto tenant = SeedTenant(server);
    // A sale a month for the last two years.
    Sql(pool,
        "INSERT INTO orders (organization_id, outlet_id, user_id, order_number, order_type, status, "
        "payment_status, subtotal, tax_amount, total_amount, created_at) SELECT $1, $2, $3, 'P-' || n, "
        "'dine_in', 'completed', 'completed', 10, 0, 10, now() - n * interval '1 month' - interval '1 hour' "
        "FROM generate_series(0, 23) n",
        {db::P(tenant.organization_id), db::P(tenant.outlet_id), db::P(tenant.admin.id)});

    auto dir = Sql(pool, "SELECT setting FROM pg_settings WHERE name = 'data_directory'");
    ASSERT_EQ(dir.Size(), 1);
    std::string data_dir(dir[0].Text(0));
    const std::string log_path = data_dir.substr(0, data_dir.rfind('/')) + "/postgresql.log";
    auto size = Sql(pool, "SELECT size FROM pg_stat_file($1)", {db::P(log_path)});
    ASSERT_EQ(size.Size(), 1);
    const std::string from(size[0].Text(0));

    auto client = server.Client();
    // The dashboard's recent sales end at date_to, so both ranges end tomorrow.
    const std::string short_range = "date_from=" + Day(-7) + "&date_to=" + Day(1);
    const std::string long_range = "date_from=" + Day(-800) + "&date_to=" + Day(1);
    // Past the five executions after which PostgreSQL may settle on a generic plan, on every
    // connection the pool may have used.
    for (int i = 0; i < 8; ++i) {
        for (const char* report : {"dashboard", "sales"}) {
            auto r =
                client->Get(fmt::format("/api/v1/analytics/{}?{}", report, short_range), tenant.admin.Auth());
            ASSERT_EQ(r.status, 200) << report << ": " << r.body;
        }
    }
    for (int i = 0; i < 8; ++i) {
        auto r = client->Get("/api/v1/analytics/dashboard?" + long_range, tenant.admin.Auth());
        ASSERT_EQ(r.status, 200);
        EXPECT_EQ(catalog::Data(r)["overview"]["total_orders"], 24);
        ASSERT_EQ(client->Get("/api/v1/analytics/sales?" + long_range, tenant.admin.Auth()).status, 200);
    }

    auto text =
        Sql(pool, "SELECT pg_read_file($1, $2::bigint, (SELECT size FROM pg_stat_file($1)) - $2::bigint)",
            {db::P(log_path), db::P(from)});
    ASSERT_EQ(text.Size(), 1);
    const auto plans = PlansIn(std::string(text[0].Text(0)));
    int reports = 0, long_ones = 0;
    for (const auto& p : plans) {
        if (p.query.find("FROM orders o") == std::string::npos) continue;
        ++reports;
        EXPECT_FALSE(HasPlaceholder(p.plan)) << "a generic plan for " << p.query << "\n" << p.plan;
        if (p.plan.find(IsoDay(-800)) != std::string::npos) ++long_ones;
    }
    // Of the dashboard's statements two read `FROM orders o` (the overview over the range, the
    // recent sales), of the sales report one; each long-range request has one over the range.
    EXPECT_GE(reports, 16 * 2 + 16);
    EXPECT_GE(long_ones, 8 * 2);
}

}  // namespace
