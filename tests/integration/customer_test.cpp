// Customers through HTTP against the real database: checks, tenancy, lists and the default customer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <thread>

#include "processor/customer_processor.hpp"
#include "repository/customer_repository.hpp"
#include "support/fixtures.hpp"
#include "support/tenant_suite.hpp"

using namespace pos;
using namespace pos::testing;

namespace {

// Exercises the customer endpoints over HTTP, with direct SQL where the stored state matters, and
// calls the processor itself for creating the default customer. The fixture's helpers act as the
// admin of `tenant_` unless given another tenant; tests that depend on totals or on the default
// customer seed a fresh one. Errors are compared down to code, entity and cause through
// ExpectError. For the races at the end, HeldLock keeps a row locked on another thread: a test
// takes the lock, starts its requests, waits until they are queued, and then releases.
class CustomerTest : public TenantSuite<CustomerTest> {
protected:
    HttpResponse Post(const std::string& path, const std::string& body, const SeededTenant& t = *tenant_) {
        return client_->Post("/api/v1/customers" + path, body, t.admin.Auth());
    }
    HttpResponse Put(const std::string& id, const std::string& body, const SeededTenant& t = *tenant_) {
        return client_->Put("/api/v1/customers/" + id, body, t.admin.Auth());
    }
    HttpResponse Get(const std::string& path, const SeededTenant& t = *tenant_) {
        return client_->Get("/api/v1/customers" + path, t.admin.Auth());
    }
    // Creates a customer and returns its data.
    Json Create(const OrderedJson& body, const SeededTenant& t = *tenant_) {
        // The status check is not fatal, so after a refusal the caller gets null data and the body
        // appears in the failure message.
        auto r = Post("", json::Dump(body), t);
        EXPECT_EQ(r.status, 200) << r.body;
        return r.JsonBody()["data"];
    }
    // Eight characters of a random UUID keep addresses apart between tests that share a tenant.
    // Tags have to be lower case where a test compares the answer with this value, because the
    // server stores addresses in lower case.
    static std::string Unique(const std::string& tag) {
        return tag + "-" + Uuid::NewV4().String().substr(0, 8) + "@example.com";
    }
};

// Checks the whole error envelope: success false, data null and exactly one entry in errors.
void ExpectError(const HttpResponse& r, long status, const std::string& code, const std::string& entity,
                 const std::string& cause) {
    EXPECT_EQ(r.status, status) << r.body;
    auto j = r.JsonBody();
    EXPECT_EQ(j["success"], false);
    EXPECT_TRUE(j["data"].is_null());
    // Fatal so that the lookups at index 0 below have an element to read. It leaves this helper
    // alone; the calling test goes on.
    ASSERT_TRUE(j["errors"].is_array() && j["errors"].size() == 1) << r.body;
    EXPECT_EQ(j["errors"][0]["code"], code) << r.body;
    EXPECT_EQ(j["errors"][0]["entity"], entity);
    EXPECT_EQ(j["errors"][0]["cause"], cause);
}

// A writer of its own holding a row lock until Release, so that requests can be made to wait for
// the row at a known point.
class HeldLock {
public:
    // Returns once the lock statement has succeeded or failed, so requests started after
    // construction find the row taken. The thread keeps `this`, so the object has to stay in place
    // until the thread ends. It is started in the body, when the members have already been
    // initialised.
    HeldLock(TestServer& server, std::string lock_sql, db::Params params) : server_(server) {
        holder_ =
            std::async(std::launch::async, [this, sql = std::move(lock_sql), params = std::move(params)] {
                return server_.Pool().Transaction([&]() -> Status {
                    // Asked inside the transaction, because WaitForWaiters needs the process id of
                    // the very session that holds the lock.
                    auto pid = server_.Pool().ExecRead("SELECT pg_backend_pid()");
                    auto locked = pid ? server_.Pool().ExecWrite(sql, params) : std::unexpected(pid.error());
                    // Set on success and on failure alike, since the constructor blocks on it. On
                    // failure it carries -1, which makes WaitForWaiters give up at once.
                    locked_.set_value(locked ? (*pid)[0].Int(0) : -1);
                    if (!locked) return std::unexpected(locked.error());
                    // Keeps the transaction, and with it the row lock, open until Release hands
                    // over a last statement; an empty one means commit as it is.
                    auto last = release_.get_future().get();
                    if (last.empty()) return {};
                    // Runs with the parameters of the lock statement, so `last` has to use the
                    // same placeholders, such as $1 for the customer id.
                    auto done = server_.Pool().ExecWrite(last, params);
                    if (!done) return std::unexpected(done.error());
                    return {};
                });
            });
        pid_ = locked_.get_future().get();
    }
    ~HeldLock() {
        // Covers a test that ends before calling Release. Without this the thread would go on
        // waiting for `release_`, and destroying `holder_` would block forever, as a future from
        // std::async waits for its task.
        if (!released_) (void)Release();
    }

    // True once `n` sessions wait for this one, directly or queued behind another waiter; false
    // after ten seconds.
    bool WaitForWaiters(int64_t n) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (pid_ >= 0 && std::chrono::steady_clock::now() < until) {
            // Starts from the holder's pid and keeps adding sessions blocked by one already in the
            // set. The recursion matters because a second request may be queued behind the first
            // and not behind the holder: holder, first and second make 3, less the holder itself
            // gives 2. UNION drops repeated pids, which lets the recursion end.
            auto r = server_.Pool().ExecRead(
                "WITH RECURSIVE waiting(pid) AS (SELECT $1::int UNION SELECT a.pid FROM pg_stat_activity a "
                "JOIN waiting w ON w.pid = ANY(pg_blocking_pids(a.pid))) SELECT count(*) - 1 FROM waiting",
                {db::P(pid_)});
            if (r && (*r)[0].Int(0) >= n) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Runs `last` (with the lock's parameters) when given, then commits.
    Status Release(std::string last = {}) {
        // Marked first so that the destructor does not release again. Call this once, as a promise
        // accepts a single value and throws on the second.
        released_ = true;
        release_.set_value(std::move(last));
        // Waits for the transaction to end, so the caller sees the committed state and gets the
        // error if the lock, the last statement or the commit failed.
        return holder_.get();
    }

private:
    TestServer& server_;
    // Carries the holder's backend pid, or -1 if the lock could not be taken.
    std::promise<int64_t> locked_;
    std::promise<std::string> release_;
    // Declared after the promises so that it is destroyed before them: its destructor waits for
    // the thread, which may still be using them.
    std::future<Status> holder_;
    int64_t pid_ = -1;
    bool released_ = false;
};

}  // namespace

TEST_F(CustomerTest, CreateNormalisesStoresAndRefusesTheSameAddressTwice) {
    auto email = Unique("alice");
    std::string upper = email;
    // Cast to unsigned char first, because toupper is undefined for negative values of a plain
    // char.
    for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    auto r =
        Post("", json::Dump(OrderedJson{{"name", "  Alice  "}, {"email", upper}, {"phone", " +628123 "}}));
    ASSERT_EQ(r.status, 200) << r.body;
    auto j = r.JsonBody();
    EXPECT_EQ(j["success"], true);
    EXPECT_TRUE(j["errors"].is_null());
    auto d = j["data"];
    EXPECT_EQ(d["organization_id"], tenant_->organization_id.String());
    EXPECT_EQ(d["name"], "Alice");
    EXPECT_EQ(d["email"], email);  // lower case
    EXPECT_EQ(d["phone"], "+628123");
    // An address that was not sent is left out of the answer altogether, not given as null.
    EXPECT_FALSE(d.contains("address"));
    EXPECT_EQ(d["is_default"], false);
    EXPECT_EQ(d["is_active"], true);
    EXPECT_EQ(d["metadata"], Json::object());

    // Reads the row to show that the trimmed name and lower-cased address were stored, and not
    // merely produced for the answer.
    auto stored = server_->Pool().ExecRead("SELECT name, email FROM customers WHERE id = $1",
                                           {db::P(Uuid::ParseOrNil(d["id"].get<std::string>()))});
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ((*stored)[0].String(0), "Alice");
    EXPECT_EQ((*stored)[0].String(1), email);

    // Other capitals, same address, same organization: refused by the processor.
    ExpectError(Post("", json::Dump(OrderedJson{{"name", "Again"}, {"email", upper}})), 500, "900",
                "customer_service", "email already exists for this organization");
    // Another organization may have a customer with the same address.
    EXPECT_EQ(Create({{"name", "Elsewhere"}, {"email", email}}, *other_)["email"], email);
}

TEST_F(CustomerTest, RequestChecksAnswerWithTheirCodes) {
    auto id = Create({{"name", "Checked"}})["id"].get<std::string>();
    // Each string is exactly as long as its field allows; the cases send it as it is, which
    // passes, and with one more character, which does not.
    const std::string n255(255, 'n'), p20(20, '1'), a500(500, 'a');
    // The table mixes three outcomes. An empty code means accepted, a code without a cause
    // compares just status and code, and the rest go through the full ExpectError check.
    // Unreadable JSON answers 400, while rule violations answer 500 with a named code.
    struct Case {
        std::string method, body;
        long status;
        std::string code, cause;  // empty code: accepted
    } cases[] = {
        {"POST", R"({})", 500, "VALIDATION_ERROR",
         "Key: 'CreateCustomerRequest.Name' Error:Field validation for 'Name' failed on the 'required' tag"},
        {"POST", R"({"name":"x","email":" a@b.co"})", 500, "VALIDATION_ERROR",
         "Key: 'CreateCustomerRequest.Email' Error:Field validation for 'Email' failed on the 'email' tag"},
        {"POST", R"({"name":"x","email":""})", 500, "VALIDATION_ERROR",
         "Key: 'CreateCustomerRequest.Email' Error:Field validation for 'Email' failed on the 'email' tag"},
        {"POST", R"({"name":"   "})", 500, "INVALID_NAME", "name cannot be empty or whitespace only"},
        {"POST", json::Dump(OrderedJson{{"name", n255}}), 200, "", ""},
        {"POST", json::Dump(OrderedJson{{"name", n255 + "n"}}), 500, "INVALID_NAME",
         "name cannot exceed 255 characters"},
        {"POST", json::Dump(OrderedJson{{"name", "x"}, {"phone", p20}}), 200, "", ""},
        {"POST", json::Dump(OrderedJson{{"name", "x"}, {"phone", p20 + "1"}}), 500, "INVALID_PHONE",
         "phone cannot exceed 20 characters"},
        {"POST", R"({"name":"x","phone":" "})", 500, "INVALID_PHONE",
         "phone cannot be empty or whitespace only"},
        {"POST", json::Dump(OrderedJson{{"name", "x"}, {"address", a500}}), 200, "", ""},
        {"POST", json::Dump(OrderedJson{{"name", "x"}, {"address", a500 + "a"}}), 500, "INVALID_ADDRESS",
         "address cannot exceed 500 characters"},
        {"POST", R"({"name":)", 400, "303", ""},
        {"POST", R"({"name":5})", 400, "303",
         "json: cannot unmarshal number 5 into Go struct field CreateCustomerRequest.name of type string"},
        {"PUT", R"({})", 500, "MISSING_FIELDS", "at least one field must be provided for update"},
        {"PUT", R"({"name":""})", 500, "INVALID_NAME", "name cannot be empty or whitespace only"},
        {"PUT", R"({"email":"nope"})", 500, "VALIDATION_ERROR",
         "Key: 'UpdateCustomerRequest.Email' Error:Field validation for 'Email' failed on the 'email' tag"},
    };
    for (const auto& c : cases) {
        // The PUT cases share one customer, which is fine because each of them is expected to be
        // refused.
        auto r = c.method == "POST" ? Post("", c.body) : Put(id, c.body);
        SCOPED_TRACE(c.method + " " + c.body.substr(0, 60));
        if (c.code.empty()) {
            EXPECT_EQ(r.status, 200) << r.body;
            continue;
        }
        // Used for the truncated JSON body, where the wording of the parser's message is not
        // pinned.
        if (c.cause.empty()) {
            EXPECT_EQ(r.status, c.status) << r.body;
            EXPECT_EQ(r.JsonBody()["errors"][0]["code"], c.code);
            continue;
        }
        ExpectError(r, c.status, c.code, "request", c.cause);
    }
}

TEST_F(CustomerTest, UpdateChangesOnlyWhatIsSent) {
    auto email = Unique("keep");
    auto taken = Unique("taken");
    // Owns the address that the update at the end of this test tries to take.
    Create({{"name", "Holder"}, {"email", taken}});
    auto id = Create({{"name", "Bob"}, {"email", email}, {"address", "Main St"}})["id"].get<std::string>();

    // False must be told apart from not sent: treated as absent, this body would be refused as
    // having no fields.
    auto r = Put(id, R"({"is_active":false})");
    ASSERT_EQ(r.status, 200) << r.body;
    auto d = r.JsonBody()["data"];
    EXPECT_EQ(d["is_active"], false);
    EXPECT_EQ(d["name"], "Bob");
    EXPECT_EQ(d["address"], "Main St");

    // Its own address again: no duplicate check. Another customer's address: refused.
    EXPECT_EQ(
        Put(id, json::Dump(OrderedJson{{"email", email}, {"name", " Robert "}})).JsonBody()["data"]["name"],
        "Robert");
    // The address belongs to "Holder" in the same organization, so the duplicate check has to run
    // on updates as well as on create.
    ExpectError(Put(id, json::Dump(OrderedJson{{"email", taken}})), 500, "900", "customer_service",
                "email already exists for this organization");
}

TEST_F(CustomerTest, OtherOrganizationsCustomersAreMissing) {
    auto mine = Create({{"name", "Mine"}})["id"].get<std::string>();
    ExpectError(Get("/not-a-uuid"), 400, "310", "request", "Invalid customer ID");
    ExpectError(client_->Delete("/api/v1/customers/xyz", tenant_->admin.Auth()), 400, "310", "request",
                "Invalid customer ID");

    // One text for reading, updating, deleting and making default, the same as for an id that does
    // not exist, so an organization cannot find out about another's customers.
    const std::string missing = "customer not found: record not found";
    ExpectError(Get("/" + mine, *other_), 500, "900", "customer_service", missing);
    ExpectError(Put(mine, R"({"name":"Stolen"})", *other_), 500, "900", "customer_service", missing);
    ExpectError(client_->Delete("/api/v1/customers/" + mine, other_->admin.Auth()), 500, "900",
                "customer_service", missing);
    ExpectError(Post("/set-default", json::Dump(OrderedJson{{"customer_id", mine}}), *other_), 500, "900",
                "customer_service", missing);
    auto theirs = Get("?limit=100", *other_).JsonBody();
    ASSERT_TRUE(theirs["data"]["data"].is_array());
    // Looks through one page of up to 100 rows of the other organization. The rows sit in
    // data.data, as the page object is itself inside the answer's data.
    for (const auto& c : theirs["data"]["data"]) EXPECT_NE(c["id"], mine);

    // Still there under its old name, so neither the foreign update nor the foreign delete took
    // effect.
    auto r = Get("/" + mine);
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.JsonBody()["data"]["name"], "Mine");
}

TEST_F(CustomerTest, ListSearchesSortsAndPages) {
    // A fresh tenant, so that the totals below count just the guests created here.
    auto t = SeedTenant(*server_);
    for (int i = 0; i < 21; ++i) {
        OrderedJson body = {{"name", fmt::format("Guest {:02}", i)},
                            {"phone", fmt::format("+62800{:02}", i)}};
        // Even numbers from 0 to 20 get an e-mail, which is 11 of the 21 guests; the other 10 have
        // none. The capital in the domain, together with the search for shop.TEST, checks that
        // case does not matter.
        if (i % 2 == 0) body["email"] = fmt::format("guest{:02}@Shop.test", i);
        Create(body, t);
    }
    // Expected pages are the total divided by the limit, rounded up: 21 rows give 3 pages at the
    // default 10 and 5 pages at 5, and no rows give 0 pages. The phone search writes its plus as
    // %2B, because a bare plus in a query string commonly stands for a space; it finds guest 3,
    // whose phone is +6280003.
    struct Case {
        std::string query;
        int64_t total, pages;
        size_t rows;
        std::string first;  // name of the first row, when it matters
    } cases[] = {
        {"", 21, 3, 10, ""},
        {"?page=3", 21, 3, 1, ""},
        {"?limit=abc", 21, 3, 10, ""},        // unparsable: the default
        {"?is_active=maybe", 21, 3, 10, ""},  // unrecognised: no filter
        {"?is_default=true", 0, 0, 0, ""},
        {"?search=GUEST%201", 10, 1, 10, ""},  // Guest 10..19, case ignored
        {"?search=shop.TEST&limit=100", 11, 1, 11, ""},
        {"?search=%2B6280003", 1, 1, 1, "Guest 03"},
        {"?search=nobody", 0, 0, 0, ""},
        {"?sort_by=name&sort_order=asc", 21, 3, 10, "Guest 00"},
        {"?sort_by=name&sort_order=desc", 21, 3, 10, "Guest 20"},
        {"?sort_by=name", 21, 3, 10, "Guest 00"},
        {"?sort_by=email&sort_order=asc&limit=5", 21, 5, 5, "Guest 00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        auto r = Get(c.query, t);
        ASSERT_EQ(r.status, 200) << r.body;
        auto d = r.JsonBody()["data"];
        EXPECT_EQ(d["total_count"], c.total);
        EXPECT_EQ(d["total_pages"], c.pages);
        ASSERT_TRUE(d["data"].is_array());
        EXPECT_EQ(d["data"].size(), c.rows);
        // Skipped when the case names no first row, so the order is pinned just for the sorted
        // queries and the phone search.
        if (!c.first.empty() && !d["data"].empty()) {
            EXPECT_EQ(d["data"][0]["name"], c.first);
        }
    }

    // Paging in e-mail order visits every customer once, though ten of them tie on no e-mail.
    std::set<std::string> seen;
    // Five pages of 5 cover the 21 rows, with one row on the last.
    for (int page = 1; page <= 5; ++page) {
        auto body = Get(fmt::format("?sort_by=email&limit=5&page={}", page), t).JsonBody();
        for (const auto& c : body["data"]["data"]) seen.insert(c["id"].get<std::string>());
    }
    // With 21 places and 21 customers, a row shown twice pushes another one out and the set ends
    // up smaller. The guests without an e-mail are equal under this sort, so the query needs a
    // further, unique key to keep their order stable between pages.
    EXPECT_EQ(seen.size(), 21u);

    // Numbers out of range are refused, unlike the unparsable limit above that falls back to its
    // default. Sort names must match exactly, so NAME fails as well as the one with SQL appended.
    struct Bad {
        std::string query, code;
    } bad[] = {
        {"?limit=101", "VALIDATION_ERROR"},
        {"?limit=0", "VALIDATION_ERROR"},
        {"?page=-1", "VALIDATION_ERROR"},
        {"?sort_by=NAME", "VALIDATION_ERROR"},
        {"?sort_by=name%3B%20DROP%20TABLE%20customers", "VALIDATION_ERROR"},
        {"?sort_order=sideways", "VALIDATION_ERROR"},
        {"?search=" + std::string(101, 'x'), "INVALID_SEARCH"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.query);
        auto r = Get(b.query, t);
        EXPECT_EQ(r.status, 500) << r.body;
        EXPECT_EQ(r.JsonBody()["errors"][0]["code"], b.code);
        EXPECT_EQ(r.JsonBody()["errors"][0]["entity"], "request");
    }
}

TEST_F(CustomerTest, DefaultCustomerMovesAndCannotBeDeleted) {
    // Starts from an organization without a default customer, which the first check relies on.
    auto t = SeedTenant(*server_);
    ExpectError(Get("/default", t), 500, "900", "customer_service",
                "default customer not found: record not found");
    auto a = Create({{"name", "A"}}, t)["id"].get<std::string>();
    auto b = Create({{"name", "B"}}, t)["id"].get<std::string>();

    auto r = Post("/set-default", json::Dump(OrderedJson{{"customer_id", a}}), t);
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.JsonBody()["data"]["is_default"], true);
    EXPECT_EQ(Get("/default", t).JsonBody()["data"]["id"], a);

    // Setting the default again keeps it; an update of it does not take the flag away.
    EXPECT_EQ(
        Post("/set-default", json::Dump(OrderedJson{{"customer_id", a}}), t).JsonBody()["data"]["is_default"],
        true);
    EXPECT_EQ(Put(a, R"({"name":"A2"})", t).JsonBody()["data"]["is_default"], true);

    // One call has to do both halves, taking the flag from A and giving it to B; the two reads
    // below check each side.
    ASSERT_EQ(Post("/set-default", json::Dump(OrderedJson{{"customer_id", b}}), t).status, 200);
    EXPECT_EQ(Get("/" + a, t).JsonBody()["data"]["is_default"], false);
    EXPECT_EQ(Get("/" + b, t).JsonBody()["data"]["is_default"], true);

    // B is the default now and is refused, while A, which lost the flag, can be deleted a few
    // lines further down.
    ExpectError(client_->Delete("/api/v1/customers/" + b, t.admin.Auth()), 500, "900", "customer_service",
                "cannot delete default customer");
    EXPECT_EQ(Get("/" + b, t).status, 200);
    r = client_->Delete("/api/v1/customers/" + a, t.admin.Auth());
    ASSERT_EQ(r.status, 200) << r.body;
    // The outer parentheses keep the comma inside the braces from being read as a separator
    // between macro arguments.
    EXPECT_EQ(r.JsonBody()["data"], (Json{{"message", "Customer deleted successfully"}}));
    EXPECT_EQ(Get("/" + a, t).status, 500);

    ExpectError(
        Post("/set-default", R"({})", t), 500, "VALIDATION_ERROR", "request",
        "Key: 'SetDefaultCustomerRequest.CustomerID' Error:Field validation for 'CustomerID' failed on the "
        "'required' tag");
    // A well-formed but unknown id gets past the request check and fails in the service, hence the
    // different code and entity from the empty body above.
    ExpectError(Post("/set-default", json::Dump(OrderedJson{{"customer_id", Uuid::NewV4().String()}}), t),
                500, "900", "customer_service", "customer not found: record not found");
}

TEST_F(CustomerTest, ConcurrentSetDefaultLeavesExactlyOneDefault) {
    auto t = SeedTenant(*server_);
    std::vector<std::string> ids;
    for (int i = 0; i < 6; ++i)
        ids.push_back(Create({{"name", fmt::format("C{}", i)}}, t)["id"].get<std::string>());
    // A default must exist before the threads start, or the reader could count a miss that no
    // writer caused.
    ASSERT_EQ(Post("/set-default", json::Dump(OrderedJson{{"customer_id", ids[0]}}), t).status, 200);

    std::atomic<int> failures{0}, readers_without_one{0};
    std::atomic<bool> writing{true};
    std::vector<std::thread> writers;
    for (int w = 0; w < 6; ++w) {
        // `w` is copied because the loop changes it while the threads run; the rest is shared by
        // reference and outlives them, as they are joined below.
        writers.emplace_back([&, w] {
            auto client = server_->Client();
            for (int i = 0; i < 8; ++i) {
                // Each writer starts at a different customer and walks round the ring: writer 4
                // picks 4, 5, 0, 1, 2, 3, 4, 5. Writers in step with each other therefore ask for
                // different defaults, which makes 48 competing requests in total.
                auto body = json::Dump(OrderedJson{{"customer_id", ids[(w + i) % ids.size()]}});
                auto r = client->Post("/api/v1/customers/set-default", body, t.admin.Auth());
                if (r.status != 200) ++failures;
            }
        });
    }
    // Readers never see the organization without a default while the writers run.
    std::thread reader([&] {
        auto client = server_->Client();
        while (writing)
            if (client->Get("/api/v1/customers/default", t.admin.Auth()).status != 200) ++readers_without_one;
    });
    for (auto& th : writers) th.join();
    // Cleared after the writers are joined, so the reader covers their whole run, and before the
    // reader is joined, since its loop ends on this flag.
    writing = false;
    reader.join();

    EXPECT_EQ(failures, 0);
    EXPECT_EQ(readers_without_one, 0);
    // Counts flagged rows in the table, because the default endpoint returns a single customer and
    // could not reveal a second one.
    auto n =
        server_->Pool().ExecRead("SELECT count(*) FROM customers WHERE organization_id = $1 AND is_default",
                                 {db::P(t.organization_id)});
    ASSERT_TRUE(n.has_value());
    EXPECT_EQ((*n)[0].Int(0), 1);
}

TEST_F(CustomerTest, EnsureDefaultCustomerCreatesTheWalkInCustomerOnce) {
    auto t = SeedTenant(*server_);
    repository::CustomerRepository repo(server_->Pool());
    // Built on the server's own pool and called directly, so the four threads compete inside the
    // processor without going through HTTP.
    processor::CustomerProcessor customers(server_->Pool(), repo);

    // Sized up front so that each thread writes its own element; nothing is resized while they
    // run, and no lock is needed.
    std::vector<std::string> got(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < got.size(); ++i) {
        threads.emplace_back([&, i] {
            auto c = customers.EnsureDefaultCustomer(Background(), t.organization_id);
            // Stores the error text in place of an id. A single failure then breaks the comparison
            // with got[0], and four equal failures are caught by the check against the id read
            // over HTTP.
            got[i] = c ? c->id.String() : c.error().Message();
        });
    }
    for (auto& th : threads) th.join();
    for (const auto& id : got) EXPECT_EQ(id, got[0]);

    auto c = Get("/default", t).JsonBody()["data"];
    EXPECT_EQ(c["id"], got[0]);
    EXPECT_EQ(c["name"], "Walk In Customer");
    EXPECT_EQ(c["is_active"], true);
    EXPECT_FALSE(c.contains("email"));
}

// Two updates of different fields wait behind another writer of the row. Each must read the row
// only when its turn comes, or the later save puts back what the earlier one changed.
TEST_F(CustomerTest, ConcurrentUpdatesOfDifferentFieldsBothSurvive) {
    auto id = Create({{"name", "Before"}, {"phone", "+100"}})["id"].get<std::string>();
    // Locks the row without changing it, so both updates start while the old name and phone are
    // still stored.
    HeldLock writer(*server_, "SELECT id FROM customers WHERE id = $1 FOR UPDATE",
                    {db::P(Uuid::ParseOrNil(id))});
    auto put = [&](std::string body) {
        // Copies `body` and `id` into the task, because `body` is a parameter that is gone once
        // this lambda returns, while the request is still waiting.
        return std::async(std::launch::async, [this, id, body] {
            return server_->Client()->Put("/api/v1/customers/" + id, body, tenant_->admin.Auth());
        });
    };
    auto name = put(R"({"name":"After"})");
    auto phone = put(R"({"phone":"+200"})");
    // Not fatal on purpose. Leaving here would destroy the two futures before `writer`, and they
    // would wait for requests that are themselves waiting for the lock `writer` still holds.
    EXPECT_TRUE(writer.WaitForWaiters(2));
    ASSERT_TRUE(writer.Release().has_value());
    EXPECT_EQ(name.get().status, 200);
    EXPECT_EQ(phone.get().status, 200);

    // Both changes must be present; if one request had saved a copy read before its wait, either
    // "Before" or "+100" would be back.
    auto d = Get("/" + id).JsonBody()["data"];
    EXPECT_EQ(d["name"], "After");
    EXPECT_EQ(d["phone"], "+200");
}

// The customer is deleted while an update waits for its row: the update answers as for a missing
// customer and does not bring the row back.
TEST_F(CustomerTest, UpdateWaitingForADeletedCustomerAnswersMissing) {
    auto id = Create({{"name", "Leaving"}})["id"].get<std::string>();
    auto key = Uuid::ParseOrNil(id);
    // Takes the lock first and deletes at release, within one transaction, so the update is
    // already queued when the row disappears.
    HeldLock writer(*server_, "SELECT id FROM customers WHERE id = $1 FOR UPDATE", {db::P(key)});
    auto put = std::async(std::launch::async, [this, id] {
        return server_->Client()->Put("/api/v1/customers/" + id, R"({"name":"Staying"})",
                                      tenant_->admin.Auth());
    });
    // Not fatal, for the same reason as in the test above: `put` would be destroyed while the row
    // is still locked.
    EXPECT_TRUE(writer.WaitForWaiters(1));
    // Deletes with the key given to the lock and commits, then returns; the waiting update goes on
    // against a row that no longer exists.
    ASSERT_TRUE(writer.Release("DELETE FROM customers WHERE id = $1").has_value());

    ExpectError(put.get(), 500, "900", "customer_service", "customer not found: record not found");
    // The answer alone would not show whether the update had inserted the customer again, so the
    // table is counted.
    auto n = server_->Pool().ExecRead("SELECT count(*) FROM customers WHERE id = $1", {db::P(key)});
    ASSERT_TRUE(n.has_value());
    EXPECT_EQ((*n)[0].Int(0), 0);
}
