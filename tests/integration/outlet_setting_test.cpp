// Outlet settings and the printer profile against the real database.
#include <gtest/gtest.h>

#include <barrier>
#include <set>
#include <thread>

#include "processor/outlet_setting_processor.hpp"
#include "repository/outlet_setting_repository.hpp"
#include "support/fixtures.hpp"
#include "support/tenant_suite.hpp"

using namespace pos;
using namespace pos::testing;

namespace {

// Builds the complete expected answer. OrderedJson keeps keys in insertion order, so the tests can
// compare raw text, and the order written here is part of what they check.
std::string Profile(const std::string& name, const std::string& address, const std::string& phone,
                    const std::string& paper, const std::string& footer, const std::string& hashtag) {
    return json::Dump(OrderedJson{{"message", ""},
                                  {"data",
                                   {{"outlet_name", name},
                                    {"address", address},
                                    {"phone_number", phone},
                                    {"paper_size", paper},
                                    {"footer", footer},
                                    {"footer_hashtag", hashtag}}}});
}
// The code field is 0 whatever the HTTP status is: the tests below expect it with both 400 and
// 500.
std::string Failure(const std::string& error, const std::string& message) {
    return json::Dump(OrderedJson{{"error", error}, {"message", message}, {"code", 0}});
}

class OutletSettingTest : public TenantSuite<OutletSettingTest> {
protected:
    static constexpr const char* kLogLevel = "info";

    // GET and PUT share this path. Tests of malformed ids write it out by hand, because a Uuid
    // cannot hold such a value.
    static std::string Path(const Uuid& outlet) {
        return "/api/v1/outlets/printer-setting/" + outlet.String();
    }
    // Counts rows directly in the database, for one key or, with an empty key, for the whole
    // outlet. A failed query gives -1, which matches no expected count, so it cannot pass for "no
    // rows".
    int64_t Rows(const Uuid& outlet, const std::string& key = {}) {
        auto r = key.empty()
                     ? server_->Pool().ExecRead("SELECT count(*) FROM outlet_settings WHERE outlet_id = $1",
                                                {db::P(outlet)})
                     : server_->Pool().ExecRead(
                           "SELECT count(*) FROM outlet_settings WHERE outlet_id = $1 AND key = $2",
                           {db::P(outlet), db::P(key)});
        return r ? (*r)[0].Int(0) : -1;
    }
};

}  // namespace

TEST_F(OutletSettingTest, DefaultsUntilARowExists) {
    // A new outlet has no settings rows, so the name comes from the outlet itself and the paper
    // size, footer and hashtag from built-in defaults.
    auto outlet = SeedOutlet(*server_, tenant_->organization_id, "Corner Cafe");
    auto auth = tenant_->admin.Auth();
    auto r = client_->Get(Path(outlet), auth);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, Profile("Corner Cafe", "", "", "80mm", "Thank you for your purchase!", "#ThankYou"));

    // an existing row wins even when empty; {} changes nothing
    EXPECT_EQ(client_->Put(Path(outlet), R"({"outlet_name":"","footer":""})", auth).body,
              Profile("", "", "", "80mm", "", "#ThankYou"));
    EXPECT_EQ(client_->Put(Path(outlet), "{}", auth).body, Profile("", "", "", "80mm", "", "#ThankYou"));
    // The first PUT named two fields and so made two rows. The empty object added none, and
    // reading defaults does not store them.
    EXPECT_EQ(Rows(outlet), 2);
}

TEST_F(OutletSettingTest, UpdatesKeyByKey) {
    auto outlet = SeedOutlet(*server_, tenant_->organization_id, "Dock");
    auto auth = tenant_->admin.Auth();
    // Each of the six fields becomes a row of its own, which is why the outlet has six rows at the
    // end.
    auto all = client_->Put(Path(outlet),
                            R"({"outlet_name":"Dock Bar","address":"Pier 4","phone_number":"+3312345678",
                                "paper_size":"58mm","footer":"Cheers","footer_hashtag":"#Dock"})",
                            auth);
    EXPECT_EQ(all.body, Profile("Dock Bar", "Pier 4", "+3312345678", "58mm", "Cheers", "#Dock"));

    // any text is a paper size; a second write replaces the row's value
    for (const char* size : {"Legal-ish 210x330", "A4"}) {
        // Sends a single field. The answer is still the full profile, with the other five values
        // as they were.
        auto r = client_->Put(Path(outlet), json::Dump(OrderedJson{{"paper_size", size}}), auth);
        EXPECT_EQ(r.body, Profile("Dock Bar", "Pier 4", "+3312345678", size, "Cheers", "#Dock"));
    }
    // The JSON field paper_size is stored under the key printer_paper_size. Three writes of it
    // must still leave one row.
    EXPECT_EQ(Rows(outlet, "printer_paper_size"), 1);
    EXPECT_EQ(Rows(outlet), 6);
    EXPECT_EQ(client_->Get(Path(outlet), auth).body,
              Profile("Dock Bar", "Pier 4", "+3312345678", "A4", "Cheers", "#Dock"));
}

TEST_F(OutletSettingTest, FailuresAndOrganizationScope) {
    auto auth = tenant_->admin.Auth();
    EXPECT_EQ(client_->Get("/api/v1/outlets/printer-setting/nope", auth).body,
              Failure("Invalid outlet ID", "Outlet ID must be a valid UUID"));
    EXPECT_EQ(client_->Get("/api/v1/outlets/printer-setting/nope", auth).status, 400);
    EXPECT_EQ(client_->Put("/api/v1/outlets/printer-setting/nope", R"({"footer":"x"})", auth).body,
              Failure("Invalid outlet ID", "Outlet ID must be a valid UUID"));

    // a malformed body is reported before a malformed id
    auto both = client_->Put("/api/v1/outlets/printer-setting/nope", R"({"footer": 7})", auth);
    EXPECT_EQ(both.status, 400);
    auto j = both.JsonBody();
    EXPECT_EQ(j["error"], "Invalid request body");
    // Only checked for being present, so the wording of the parse error is free to change.
    EXPECT_FALSE(j["message"].get<std::string>().empty());
    EXPECT_EQ(j["code"], 0);
    EXPECT_FALSE(j.contains("details"));

    // another organization's outlet reads exactly as a missing one, and is not written
    for (const Uuid& outlet : {other_->outlet_id, Uuid::NewV4()}) {
        auto get = client_->Get(Path(outlet), auth);
        EXPECT_EQ(get.status, 500);
        EXPECT_EQ(get.body, Failure("Failed to get printer settings", "outlet not found: record not found"));
        auto put = client_->Put(Path(outlet), R"({"footer":"mine now"})", auth);
        EXPECT_EQ(put.status, 500);
        EXPECT_EQ(put.body,
                  Failure("Failed to update printer settings", "outlet not found: record not found"));
    }
    // Asked of the database directly, because the endpoint refuses this outlet and could not show
    // whether the PUT had stored something.
    EXPECT_EQ(Rows(other_->outlet_id), 0);
}

TEST_F(OutletSettingTest, ConcurrentWritesOfOneKeyLeaveOneRow) {
    constexpr int kThreads = 12;
    constexpr int kWrites = 4;
    for (int round = 0; round < 3; ++round) {
        // a fresh outlet each round, so the first writes race to create the row
        auto outlet = SeedOutlet(*server_, tenant_->organization_id, "Race " + std::to_string(round));
        std::barrier start(kThreads);
        // One slot per thread, each written only by its owner and read after the join, so no lock
        // is needed.
        std::vector<int> failures(kThreads, 0);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                auto client = server_->Client();
                // Clients are created before the barrier, so setup time does not spread the
                // threads out and all twelve first writes go off together.
                start.arrive_and_wait();
                for (int w = 0; w < kWrites; ++w) {
                    auto body = json::Dump(OrderedJson{{"paper_size", fmt::format("size-{}-{}", t, w)}});
                    if (client->Put(Path(outlet), body, tenant_->admin.Auth()).status != 200) ++failures[t];
                }
            });
        }
        for (auto& th : threads) th.join();
        for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;

        auto rows = server_->Pool().ExecRead(
            "SELECT value FROM outlet_settings WHERE outlet_id = $1 AND key = 'printer_paper_size'",
            {db::P(outlet)});
        ASSERT_TRUE(rows.has_value());
        // Checked before the row is indexed. Two rows would mean that racing first writes had both
        // inserted.
        ASSERT_EQ(rows->Size(), 1) << "round " << round;
        auto value = (*rows)[0].String(0);
        std::set<std::string> written;
        for (int t = 0; t < kThreads; ++t)
            for (int w = 0; w < kWrites; ++w) written.insert(fmt::format("size-{}-{}", t, w));
        // The order of the 48 writes is not fixed, so any value that was sent, such as size-3-2,
        // is accepted. Something else would mean a damaged or mixed value.
        EXPECT_TRUE(written.count(value)) << value;
        EXPECT_EQ(Rows(outlet), 1);
    }
}

// The generic settings operations have no route: exercised through the processor.
TEST_F(OutletSettingTest, GenericSettingOperations) {
    repository::OutletSettingRepository settings(server_->Pool());
    processor::OutletSettingProcessor svc(server_->Pool(), settings);
    Ctx ctx;
    // No login takes place here, so the caller's organization is set by hand; the processor limits
    // its work to that organization's outlets.
    ctx.caller.OrganizationID = tenant_->organization_id;
    auto outlet = SeedOutlet(*server_, tenant_->organization_id, "Generic");

    auto created = svc.CreateSetting(ctx, {outlet, "receipt_copies", "2"});
    ASSERT_TRUE(created.has_value()) << created.error().Message();
    EXPECT_EQ(created->key, "receipt_copies");
    EXPECT_EQ(created->value, "2");
    EXPECT_FALSE(created->id.IsNil());
    // Creating is strict: a key that exists is an error and its value is kept, unlike the printer
    // PUT, which replaces it.
    auto dup = svc.CreateSetting(ctx, {outlet, "receipt_copies", "3"});
    ASSERT_FALSE(dup.has_value());
    EXPECT_EQ(dup.error().Message(), "setting with key 'receipt_copies' already exists for this outlet");

    auto updated = svc.UpdateSetting(ctx, outlet, "receipt_copies", {"5"});
    ASSERT_TRUE(updated.has_value());
    // The same id shows that the row was changed in place, not deleted and inserted again.
    EXPECT_EQ(updated->id, created->id);
    EXPECT_EQ(svc.GetSetting(ctx, outlet, "receipt_copies")->value, "5");

    EXPECT_EQ(svc.GetSetting(ctx, outlet, "absent").error().Message(), "setting not found: record not found");
    EXPECT_EQ(svc.UpdateSetting(ctx, outlet, "absent", {"x"}).error().Message(),
              "setting not found: record not found");
    EXPECT_TRUE(svc.DeleteSetting(ctx, outlet, "absent").has_value());  // deleting nothing is fine
    EXPECT_TRUE(svc.DeleteSetting(ctx, outlet, "receipt_copies").has_value());
    EXPECT_FALSE(svc.GetSetting(ctx, outlet, "receipt_copies").has_value());

    // scoped to the organization, like the printer endpoints
    const std::string missing = "outlet not found: record not found";
    // The key "k" was never created for that outlet, yet the message speaks of the outlet and not
    // of the setting: the outlet is checked first in all these operations.
    EXPECT_EQ(svc.CreateSetting(ctx, {other_->outlet_id, "k", "v"}).error().Message(), missing);
    EXPECT_EQ(svc.GetSetting(ctx, other_->outlet_id, "k").error().Message(), missing);
    EXPECT_EQ(svc.UpdateSetting(ctx, other_->outlet_id, "k", {"v"}).error().Message(), missing);
    EXPECT_EQ(svc.DeleteSetting(ctx, other_->outlet_id, "k").error().Message(), missing);
    EXPECT_EQ(svc.GetPrinterSettings(ctx, other_->outlet_id).error().Message(), missing);

    // the repository's own whole-record upsert: insert without an id, save by id after
    entities::OutletSetting s;
    s.outlet_id = outlet;
    s.key = "drawer";
    s.value = "open";
    // The first call must fill in s.id, since the second one relies on it to save the same record.
    ASSERT_TRUE(settings.Upsert(s).has_value());
    s.value = "closed";
    ASSERT_TRUE(settings.Upsert(s).has_value());
    EXPECT_EQ(settings.GetByID(s.id)->value, "closed");
    // Just one row remains: the second Upsert did not insert, and receipt_copies was deleted
    // above.
    EXPECT_EQ(settings.GetByOutletID(outlet)->size(), 1u);
    ASSERT_TRUE(settings.Delete(s.id).has_value());
    // The repository reports the bare cause. The "setting not found: " prefix seen earlier appears
    // only in the processor's answers.
    EXPECT_EQ(settings.GetByID(s.id).error().Message(), "record not found");
}
