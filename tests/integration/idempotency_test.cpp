// Retries with an Idempotency-Key through HTTP: each keyed write applies once and its retries get
// the first answer again; a key reused for another request, a key still in use, failed first
// attempts, organizations, malformed keys and expiry.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "support/process.hpp"
#include "support/sales_fixtures.hpp"

using namespace pos;
using namespace pos::testing;
using sales::Data;
using sales::ExpectError;
using namespace std::chrono_literals;

namespace {

// Gives the tests a way to send keyed writes and then read what they left in the database. Keyed
// sends the request, KeyRows and Payments read the stored rows, and HoldOrder together with
// SomeoneWaitsForALock freezes a request halfway. Tests share one server and its tenants, so a
// test works with its own key, orders and outlets, and its counts are not disturbed by the others.
class IdempotencyTest : public sales::SalesSuite<IdempotencyTest> {
protected:
    // The random part keeps tests and repeated runs apart: a key seen before would be replayed or
    // refused instead of running the write.
    static std::string NewKey() { return "retry-" + Uuid::NewV4().String(); }
    // Takes the body as finished text, so a test can also send something that is not valid JSON.
    HttpResponse Keyed(const std::string& path, const std::string& body, const std::string& key,
                       const SeededTenant& t = *tenant_) {
        // This is a copy, so the key is added to this one request and the next call starts from
        // the plain login headers again.
        auto headers = t.admin.Auth();
        headers.emplace_back("Idempotency-Key", key);
        return client_->Post("/api/v1" + path, body, headers);
    }
    // Equal JSON values dump to equal text, so calling this twice with the same body sends a true
    // retry.
    HttpResponse Keyed(const std::string& path, const OrderedJson& body, const std::string& key,
                       const SeededTenant& t = *tenant_) {
        return Keyed(path, json::Dump(body), key, t);
    }
    // Counts over all organizations, since the key is the only condition. The count comes back as
    // text, for example "1".
    static std::string KeyRows(const std::string& key) {
        return Text("SELECT count(*) FROM idempotency_keys WHERE idempotency_key = $1", {db::P(key)});
    }
    // Count and sum share one string: one payment of 4.00 reads "1 4.00". Without payments the sum
    // is NULL, which concat_ws leaves out, so the text is just "0".
    static std::string Payments(const Uuid& order) {
        return Text("SELECT concat_ws(' ', count(*), sum(amount)) FROM payments WHERE order_id = $1",
                    {db::P(order)});
    }
    // Blocks the order's row from a connection of the test's own until the returned promise is set.
    static std::pair<std::thread, std::promise<void>> HoldOrder(const Uuid& order) {
        // Two signals in opposite directions: locked tells the test that the row is held, release
        // tells the thread to let go. Both futures are taken before the promises are moved away;
        // the shared state behind them survives the move.
        std::promise<void> release, locked;
        auto released = release.get_future();
        auto got = locked.get_future();
        std::thread holder([order, released = std::move(released), locked = std::move(locked)]() mutable {
            // The row lock lasts until the transaction ends, so the wait for the release has to
            // happen inside it.
            auto done = server_->Pool().Transaction([&]() -> Status {
                auto r = server_->Pool().ExecWrite("SELECT id FROM orders WHERE id = $1 FOR UPDATE",
                                                   {db::P(order)});
                // Signalled before the result is looked at, so a failed SELECT cannot leave the
                // caller waiting forever; the error is returned after the release and shows up in
                // the check on done.
                locked.set_value();
                released.wait();
                if (!r) return std::unexpected(r.error());
                return {};
            });
            EXPECT_TRUE(done.has_value());
        });
        // Returning sooner would let the test's own request reach the row first, and nothing would
        // block.
        got.wait();
        // The caller owns both: it must set the promise first and join the thread afterwards,
        // because the thread ends only once it is released.
        return {std::move(holder), std::move(release)};
    }
    // Waits until a statement of this database waits for a lock.
    static bool SomeoneWaitsForALock() {
        // Polls up to 200 times with 25 ms between, so it gives up after roughly five seconds.
        for (int i = 0; i < 200; ++i) {
            // The view covers the whole server, hence the filter on the current database. Any
            // session waiting for a lock counts, so a test using this must not have other requests
            // blocked at the same time.
            if (Text("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                     "wait_event_type = 'Lock'") != "0")
                return true;
            std::this_thread::sleep_for(25ms);
        }
        return false;
    }
};

}  // namespace

// Every case goes through the same steps: prepare data, read the state, send the write, read the
// state again, retry twice, and compare the state once more.
TEST_F(IdempotencyTest, EachKeyedWriteAppliesOnceAndItsRetryReplaysTheFirstAnswer) {
    // One write ready to send, with a way to look at its result. The text from effect must differ
    // when the write is applied a second time, otherwise the final comparison in the loop could
    // not notice a repeat.
    struct Prepared {
        std::string path;
        OrderedJson body;
        std::function<std::string()> effect;  // what the write changed, as stored
    };
    const Uuid cash = Method(*tenant_);
    // Opens an order and pays it in full, as both refund cases need money to give back. If the
    // payment is not answered with an object the id stays empty, and the case then fails on its
    // status instead of on a JSON exception.
    auto paid = [&](const std::string& price) {
        auto s = OpenSimple(price);
        auto p = Data(Pay(s.id, cash, std::stod(price)));
        return std::pair{s, p.is_object() ? p["id"].get<std::string>() : std::string()};
    };
    // The cases hold functions, not finished requests, so the data of a case is created inside the
    // loop under that case's trace name.
    const std::vector<std::pair<std::string, std::function<Prepared()>>> cases = {
        {"order create",
         [&] {
             // A new outlet has no orders and no sequence yet, so the numbers read below belong to
             // this request alone.
             auto outlet = Outlet(*tenant_);
             auto product = Product(*tenant_, "2.50");
             return Prepared{"/orders",
                             {{"outlet_id", outlet.String()},
                              {"order_type", "dine_in"},
                              {"order_items", {{{"product_id", product.String()}, {"quantity", 2}}}}},
                             [outlet] {
                                 // The highest sequence number is read along with the orders, so a
                                 // retry that made no second order but still used up an order
                                 // number would be caught too.
                                 return Text(
                                     "SELECT concat_ws(' ', count(*), sum(total_amount), (SELECT "
                                     "max(sequence_number) FROM order_sequences WHERE outlet_id = $1)) "
                                     "FROM orders WHERE outlet_id = $1",
                                     {db::P(outlet)});
                             }};
         }},
        {"add items",
         [&] {
             auto s = OpenSimple("3.00");
             auto extra = Product(*tenant_, "1.00");
             return Prepared{"/orders/" + s.id.String() + "/add-items",
                             {{"order_items", {{{"product_id", extra.String()}, {"quantity", 4}}}}},
                             [id = s.id] {
                                 // Row count and order total are read together, so a repeat shows
                                 // up even if it changes just one of them.
                                 return Text("SELECT count(*) FROM order_items WHERE order_id = $1",
                                             {db::P(id)}) +
                                        " " + OrderRow(id, "total_amount");
                             }};
         }},
        {"payment",
         [&] {
             auto s = OpenSimple("10.00");
             // The amount is well below the 10.00 price, so a second 4.00 would still fit. A
             // repeat would read "2 8.00" and could not be hidden by a refusal for overpaying.
             return Prepared{"/payments", Payment(s.id, cash, 4.00), [id = s.id] { return Payments(id); }};
         }},
        {"payment refund",
         [&] {
             auto [s, payment] = paid("10.00");
             // A refund of 2.00 from 10.00 leaves room for another, so it has to be the key that
             // stops the repeat.
             return Prepared{"/payments/" + payment + "/refund",
                             {{"refund_amount", 2.00}, {"reason", "cold"}},
                             [id = s.id] { return OrderRow(id, "refund_amount"); }};
         }},
        {"void",
         [&] {
             auto outlet = Outlet(*tenant_);
             // Three pieces with one voided leave two more that a repeated void could take, which
             // would raise refund_quantity again.
             auto s = Open(outlet, {{Product(*tenant_, "2.00"), 3}});
             return Prepared{"/orders/void",
                             {{"order_id", s.id.String()},
                              {"reason", "spilt"},
                              {"type", "ITEM"},
                              {"items", {{{"order_item_id", s.lines[0].String()}, {"quantity", 1}}}}},
                             [s] {
                                 return LineRow(s.lines[0], "refund_quantity") + " " +
                                        OrderRow(s.id, "total_amount");
                             }};
         }},
        {"order refund",
         [&] {
             auto s = paid("10.00").first;
             // As with the payment refund, 3.00 of 10.00 could be refunded again if the retry were
             // really run.
             return Prepared{"/orders/" + s.id.String() + "/refund", {{"refund_amount", 3.00}}, [id = s.id] {
                                 return OrderRow(id, "refund_amount, is_refund");
                             }};
         }},
        {"inventory adjust",
         [&] {
             auto outlet = Outlet(*tenant_);
             auto product = Product(*tenant_, "1.00");
             // From 10, a delta of -3 gives 7 and a repeat would give 4. Starting well above zero
             // matters because stock is clamped at 0, where a repeat could go unseen.
             Stock(product, outlet, 10);
             return Prepared{"/inventory/adjust",
                             {{"product_id", product.String()},
                              {"outlet_id", outlet.String()},
                              {"delta", -3},
                              {"reason", "count"}},
                             [product, outlet] { return StockOf(product, outlet); }};
         }},
    };
    for (const auto& [name, prepare] : cases) {
        SCOPED_TRACE(name);
        auto c = prepare();
        // The baseline proves that the write did something. Without it, a write with no effect at
        // all would pass the check that retries change nothing.
        const std::string before = c.effect();
        const std::string key = NewKey();
        auto first = Keyed(c.path, c.body, key);
        // A failed assertion leaves the whole test, so the cases after this one are not run.
        ASSERT_EQ(first.status, 200) << first.body;
        EXPECT_EQ(first.Header("Idempotent-Replayed"), "");
        const std::string after = c.effect();
        EXPECT_NE(after, before);
        EXPECT_EQ(KeyRows(key), "1");
        // The second retry shows that replaying an answer does not use it up.
        for (int retry = 0; retry < 2; ++retry) {
            auto again = Keyed(c.path, c.body, key);
            EXPECT_EQ(again.status, first.status);
            // The bodies are compared as raw text, so even a changed id or a different field order
            // counts as a different answer.
            EXPECT_EQ(again.body, first.body);
            EXPECT_EQ(again.Header("Idempotent-Replayed"), "true");
            EXPECT_EQ(again.Header("Content-Type"), "application/json");
        }
        EXPECT_EQ(c.effect(), after);  // applied once
    }
}

TEST_F(IdempotencyTest, AKeyUsedAgainForAnotherRequestIsRefused) {
    auto cash = Method(*tenant_);
    auto s = OpenSimple("10.00");
    const std::string key = NewKey();
    auto first = Keyed("/payments", Payment(s.id, cash, 4.00), key);
    ASSERT_EQ(first.status, 200) << first.body;
    const std::string cause = "this Idempotency-Key was already used for a different request";
    // Another body, and the same body on another route.
    ExpectError(Keyed("/payments", Payment(s.id, cash, 5.00), key), 422, "idempotency_key_reused",
                "idempotency_key", cause);
    // The body equals the first one here, so the route alone makes it a different request.
    ExpectError(Keyed("/inventory/adjust", Payment(s.id, cash, 4.00), key), 422, "idempotency_key_reused",
                "idempotency_key", cause);
    // Had the changed body been applied, this would read "2 9.00".
    EXPECT_EQ(Payments(s.id), "1 4.00");
    // The first request's retry is still answered.
    auto again = Keyed("/payments", Payment(s.id, cash, 4.00), key);
    // Refusing the two other requests must not have replaced the stored answer.
    EXPECT_EQ(again.body, first.body);
    EXPECT_EQ(again.Header("Idempotent-Replayed"), "true");
}

// The order of steps matters: hold the order's row, start the first request, see it blocked, send
// the same request again, release the row, and only then retry for the replay.
TEST_F(IdempotencyTest, AKeyWhoseRequestIsStillRunningIsRefusedUntilItEnds) {
    auto cash = Method(*tenant_);
    auto s = OpenSimple("10.00");
    const std::string key = NewKey();
    auto [holder, release] = HoldOrder(s.id);
    // The first request takes the key, then waits for the order's row.
    auto first = std::async(std::launch::async, [&, key] {
        // Uses a client of its own, because client_ sends the second request from the main thread
        // while this one is still waiting.
        return server_->Client()->Post("/api/v1/payments", json::Dump(Payment(s.id, cash, 4.00)),
                                       {tenant_->admin.Auth()[0], {"Idempotency-Key", key}});
    });
    // Without this wait the second request could arrive before the first has taken the key, and
    // would then become the first itself.
    ASSERT_TRUE(SomeoneWaitsForALock());
    // Route and body match the first request, so the answer is 409 and not 422. It has to come
    // while the row is still held, since the release follows only after this call returns.
    auto busy = Keyed("/payments", Payment(s.id, cash, 4.00), key);
    ExpectError(busy, 409, "idempotency_key_in_use", "idempotency_key",
                "a request with this Idempotency-Key is still in progress");
    EXPECT_EQ(busy.Header("Retry-After"), "1");
    // The first request can finish only after the holder's transaction has ended, so the release
    // comes before the wait for its answer.
    release.set_value();
    holder.join();
    auto done = first.get();
    ASSERT_EQ(done.status, 200) << done.body;
    auto again = Keyed("/payments", Payment(s.id, cash, 4.00), key);
    EXPECT_EQ(again.body, done.body);
    EXPECT_EQ(again.Header("Idempotent-Replayed"), "true");
    // The refused request in the middle added no payment of its own.
    EXPECT_EQ(Payments(s.id), "1 4.00");
}

// All cases use one order of 10.00. Each fails twice under its key and then pays 2.00 with that
// same key, so the three successful payments fit into the balance.
TEST_F(IdempotencyTest, AFailedAttemptLeavesTheKeyFreeAndItsRetryRuns) {
    auto cash = Method(*tenant_);
    // The failing body is kept as text because one of them is cut off in the middle and could not
    // be held as a JSON value.
    struct Case {
        std::string name;
        std::string failing;
        long status;
        std::string code;
    };
    auto s = OpenSimple("10.00");
    OrderedJson no_amount = Payment(s.id, cash, 1.00);
    no_amount.erase("amount");
    const std::vector<Case> cases = {
        {"unreadable body", R"({"order_id":)", 500, "invalid_request"},
        {"validation", json::Dump(no_amount), 500, "validation_failed"},
        {"refusal", json::Dump(Payment(s.id, cash, 25.00)), 500, "internal_error"},  // past the balance
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string key = NewKey();
        for (int attempt = 0; attempt < 2; ++attempt) {  // each runs, none is replayed
            auto failed = Keyed("/payments", c.failing, key);
            EXPECT_EQ(failed.status, c.status) << failed.body;
            // The second attempt must fail for the same reason as the first, not with an error
            // about the key.
            EXPECT_EQ(failed.JsonBody()["errors"][0]["code"], c.code) << failed.body;
            EXPECT_EQ(failed.Header("Idempotent-Replayed"), "");
        }
        // With no record left there is nothing to compare the next body with, which is why a
        // different request may use the key below.
        EXPECT_EQ(KeyRows(key), "0");
        auto ok = Keyed("/payments", Payment(s.id, cash, 2.00), key);
        EXPECT_EQ(ok.status, 200) << ok.body;
        EXPECT_EQ(ok.Header("Idempotent-Replayed"), "");
    }
    // Three cases times 2.00; the six failed attempts left no payment.
    EXPECT_EQ(Payments(s.id), "3 6.00");
}

TEST_F(IdempotencyTest, AFailedKeyedOrderCreateLeavesNothingBehind) {
    auto outlet = Outlet(*tenant_);
    // The product belongs to another organization, so the create fails although the rest of the
    // body is valid.
    auto other_product = Product(*other_, "1.00");  // not the caller's: refused
    const std::string key = NewKey();
    OrderedJson body = {{"outlet_id", outlet.String()},
                        {"order_type", "dine_in"},
                        {"order_items", {{{"product_id", other_product.String()}, {"quantity", 1}}}}};
    EXPECT_EQ(Keyed("/orders", body, key).status, 500);
    // The outlet is new, so a row here could only come from the failed create.
    EXPECT_EQ(Text("SELECT count(*) FROM order_sequences WHERE outlet_id = $1", {db::P(outlet)}), "0");
    EXPECT_EQ(KeyRows(key), "0");
    // The body is now a different request under the same key. It would be refused with 422 if the
    // failed attempt had kept its record.
    body["order_items"][0]["product_id"] = Product(*tenant_, "1.00").String();
    auto ok = Keyed("/orders", body, key);
    ASSERT_EQ(ok.status, 200) << ok.body;
    // The closing quote in the searched text pins the end of the number, so the match cannot be
    // the start of a longer one.
    EXPECT_NE(ok.body.find("/000001\""), std::string::npos) << ok.body;  // the first number of the outlet
}

// A keyed create's rows go with the COMMIT: when they fail there, nothing of the request stays,
// its number and its key included, and the retry runs.
TEST_F(IdempotencyTest, AKeyedOrderCreateRefusedAtTheCommitLeavesNothingBehind) {
    auto outlet = Outlet(*tenant_);
    auto refused = Product(*tenant_, "1.00");
    // A trigger makes the database itself reject the line, so the request passes the service's own
    // checks on outlet and product first.
    Sql("CREATE FUNCTION refuse_line() RETURNS trigger LANGUAGE plpgsql AS "
        "$$ BEGIN RAISE EXCEPTION 'line refused'; END $$");
    // The WHEN condition limits the trigger to this one product, so other inserts into the table
    // are untouched. The id is formatted into the text because CREATE TRIGGER takes no bound
    // parameters.
    Sql(
        fmt::format("CREATE TRIGGER refuse_line BEFORE INSERT ON order_items FOR EACH ROW WHEN "
                    "(NEW.product_id = '{}') EXECUTE FUNCTION refuse_line()",
                    refused.String()));
    const std::string key = NewKey();
    OrderedJson body = {{"outlet_id", outlet.String()},
                        {"order_type", "dine_in"},
                        {"order_items", {{{"product_id", refused.String()}, {"quantity", 1}}}}};
    auto r = Keyed("/orders", body, key);
    // Both are removed before any check can end the test, so they cannot disturb later ones. The
    // trigger goes first, as PostgreSQL will not drop a function that a trigger still uses.
    Sql("DROP TRIGGER refuse_line ON order_items");
    Sql("DROP FUNCTION refuse_line()");
    EXPECT_EQ(r.status, 500) << r.body;
    EXPECT_EQ(Text("SELECT count(*) FROM orders WHERE outlet_id = $1", {db::P(outlet)}), "0");
    EXPECT_EQ(Text("SELECT count(*) FROM order_sequences WHERE outlet_id = $1", {db::P(outlet)}), "0");
    EXPECT_EQ(KeyRows(key), "0");
    // Exactly the same request as before; it succeeds now because the trigger is gone, and it runs
    // because no key record stayed.
    auto ok = Keyed("/orders", body, key);
    ASSERT_EQ(ok.status, 200) << ok.body;
    EXPECT_NE(ok.body.find("/000001\""), std::string::npos) << ok.body;
    // One event for the one order that stands; a second would mean the create recorded its event
    // twice.
    EXPECT_EQ(
        Text("SELECT count(*) FROM order_events e JOIN orders o ON o.id = e.order_id WHERE o.outlet_id = $1",
             {db::P(outlet)}),
        "1");
}

TEST_F(IdempotencyTest, TheSameKeyInTwoOrganizationsIsTwoKeys) {
    const std::string key = NewKey();
    std::vector<std::pair<Uuid, std::string>> answers;
    for (const SeededTenant* t : {tenant_, other_}) {
        auto s = OpenSimple("10.00", 1, *t);
        // Order and payment method differ per organization, so the two bodies differ. If keys were
        // shared between organizations, the second request would get 422 instead of 200.
        auto r = Keyed("/payments", Payment(s.id, Method(*t), 3.00), key, *t);
        EXPECT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(r.Header("Idempotent-Replayed"), "");
        answers.emplace_back(s.id, r.body);
    }
    EXPECT_NE(answers[0].second, answers[1].second);
    for (const auto& [order, body] : answers) EXPECT_EQ(Payments(order), "1 3.00");
    // KeyRows does not filter by organization, so both records are counted.
    EXPECT_EQ(KeyRows(key), "2");
}

namespace {

// One request over a socket of its own, header lines exactly as given (HTTP clients tidy some).
std::pair<int, std::string> RawPost(uint16_t port, const std::string& path, const std::string& token,
                                    const std::string& body, const std::string& extra_lines) {
    int fd = pos::testing::ConnectLoopback(port);
    // No HTTP status is -1, so the caller's status check fails and prints this text.
    if (fd < 0) return {-1, "connect failed"};
    // Each line in extra_lines must bring its own line end, because the blank line that closes the
    // headers follows directly. Connection: close makes the server end the connection after its
    // answer, which is what stops the read loop below.
    std::string req = fmt::format(
        "POST {} HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer {}\r\nContent-Type: application/json\r\n"
        "Content-Length: {}\r\nConnection: close\r\n{}\r\n{}",
        path, token, body.size(), extra_lines, body);
    EXPECT_EQ(::write(fd, req.data(), req.size()), static_cast<ssize_t>(req.size()));
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    ::close(fd);
    // The status is the three characters after the first space: "HTTP/1.1 200 OK" gives 200. The
    // body starts four characters after the start of the blank line's marker.
    auto sp = out.find(' ');
    auto end = out.find("\r\n\r\n");
    if (sp == std::string::npos || end == std::string::npos) return {-1, out};
    return {std::stoi(out.substr(sp + 1, 3)), out.substr(end + 4)};
}

}  // namespace

TEST_F(IdempotencyTest, KeysMustBeOneTo255PrintableAsciiCharactersGivenOnce) {
    auto outlet = Outlet(*tenant_);
    auto product = Product(*tenant_, "1.00");
    // Every case sends this same body with delta 1, so the stock at the end equals the number of
    // accepted requests.
    const std::string body = json::Dump(OrderedJson{
        {"product_id", product.String()}, {"outlet_id", outlet.String()}, {"delta", 1}, {"reason", "count"}});
    const std::string malformed = "Idempotency-Key must be 1 to 255 printable ASCII characters";
    struct Case {
        std::string name;
        std::string lines;  // header lines as sent
        int status;
        std::string cause;
    };
    // Exactly the longest allowed key; one more character in the 256 case takes it over the limit.
    const std::string longest(255, 'k');
    // The repeated header is tried with different and with equal values, and once in lower case,
    // since header names ignore case. The two accepted cases sit at the length limit and among
    // unusual but printable characters.
    const std::vector<Case> cases = {
        {"empty", "Idempotency-Key:\r\n", 400, malformed},
        {"only spaces", "Idempotency-Key:    \r\n", 400, malformed},
        {"256 characters", "Idempotency-Key: " + longest + "x\r\n", 400, malformed},
        {"a tab inside", "Idempotency-Key: a\tb\r\n", 400, malformed},
        {"not ASCII", "Idempotency-Key: cl\xc3\xa9\r\n", 400, malformed},
        {"given twice", "Idempotency-Key: one\r\nidempotency-key: two\r\n", 400,
         "Idempotency-Key must be given at most once"},
        {"given twice alike", "Idempotency-Key: one\r\nIdempotency-Key: one\r\n", 400,
         "Idempotency-Key must be given at most once"},
        {"255 characters", "Idempotency-Key: " + longest + "\r\n", 200, ""},
        {"spaces and punctuation inside", "Idempotency-Key: \"a b\" ~!@#$%^&*()_+{}|:<>?\r\n", 200, ""},
    };
    int applied = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [status, answer] =
            RawPost(server_->Port(), "/api/v1/inventory/adjust", tenant_->admin.token, body, c.lines);
        EXPECT_EQ(status, c.status) << answer;
        if (c.status == 200) {
            ++applied;
            continue;
        }
        // Wraps the raw answer so that the shared error check can be used; the headers are left
        // empty.
        HttpResponse r{status, answer, {}};
        ExpectError(r, 400, "invalid_idempotency_key", "idempotency_key", c.cause);
    }
    // Two cases are accepted, so the stock is "2". A higher number would mean that a refused
    // request was applied anyway.
    EXPECT_EQ(StockOf(product, outlet), std::to_string(applied));
    // The lookup uses the full 255 characters, so a key cut short on storing would not be found.
    EXPECT_EQ(KeyRows(longest), "1");
}

// Runs a server of its own, because the short key lifetime would break tests that expect their
// keys to be kept.
TEST(IdempotencyExpiryTest, AnExpiredKeyIsFreeAgainAndIsPurged) {
    if (!HaveDatabase()) GTEST_SKIP() << kSkipMarker << "no database";
    TestServer server({}, "error", [](config::Config& c) {
        c.server.IdempotencyKeyTtlInSecond = 1;
        c.server.IdempotencyPurgeIntervalInSecond = 1;
    });
    auto t = SeedTenant(server);
    auto client = server.Client();
    // Returns the first column of the first row, or an empty string if there is none. The inserts
    // below end in RETURNING 1 so that they give back a row as well.
    auto text = [&](const std::string& sql, const db::Params& params) {
        auto r = server.Pool().ExecWrite(sql, params);
        EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().Message());
        return r && r->Size() ? (*r)[0].String(0) : std::string();
    };
    Uuid category = Uuid::NewV4(), product = Uuid::NewV4();
    text("INSERT INTO categories (id, organization_id, name) VALUES ($1, $2, 'c') RETURNING 1",
         {db::P(category), db::P(t.organization_id)});
    text(
        "INSERT INTO products (id, organization_id, category_id, name, price, cost) VALUES ($1, $2, $3, "
        "'p', 1, 0) RETURNING 1",
        {db::P(product), db::P(t.organization_id), db::P(category)});
    // The key is fixed and only delta varies, so adjust(1) and adjust(2) are different requests
    // under one key.
    auto adjust = [&](int delta) {
        auto headers = t.admin.Auth();
        headers.emplace_back("Idempotency-Key", "daily-count");
        return client->Post("/api/v1/inventory/adjust",
                            json::Dump(OrderedJson{{"product_id", product.String()},
                                                   {"outlet_id", t.outlet_id.String()},
                                                   {"delta", delta},
                                                   {"reason", "count"}}),
                            headers);
    };
    ASSERT_EQ(adjust(1).status, 200);
    // Sent right after the first, within the one second lifetime, so the key still belongs to
    // adjust(1).
    EXPECT_EQ(adjust(2).status, 422);  // still kept
    std::this_thread::sleep_for(1100ms);
    // Expired: another request may take the key, and runs.
    auto again = adjust(2);
    // The same call that got 422 a moment ago now succeeds, so expiry alone has freed the key.
    EXPECT_EQ(again.status, 200) << again.body;
    EXPECT_EQ(again.Header("Idempotent-Replayed"), "");
    // 1 from the first call plus 2 from the last; the refused call in between would have made it
    // 5.
    EXPECT_EQ(text("SELECT quantity::text FROM inventory WHERE product_id = $1", {db::P(product)}), "3");
    // And the record goes once it has expired in turn.
    std::string left = "1";
    // Waits up to about ten seconds for a purge that runs every second, and stops as soon as the
    // record is gone.
    for (int i = 0; i < 100 && left != "0"; ++i) {
        std::this_thread::sleep_for(100ms);
        left = text("SELECT count(*) FROM idempotency_keys WHERE organization_id = $1",
                    {db::P(t.organization_id)});
    }
    EXPECT_EQ(left, "0");
}
