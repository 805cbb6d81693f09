/*
 * Turns stored events into webhook deliveries and sends them, on one thread whose loop runs
 * fibers. FanOutLoop renders events and stores their deliveries; Run claims deliveries, starts a
 * fiber for each to run Deliver, and writes the outcomes back in batches through Flush. The
 * in-flight counts, idle transfers and finished lists are touched on that thread alone, so code
 * between two waits is undisturbed, but a call that waits may find them changed afterwards. Stop
 * must let Run drain all of this before the thread is joined.
 */
#include "webhook/worker.hpp"

#include <signal.h>

#include <algorithm>
#include <boost/asio/post.hpp>
#include <random>
#include <set>

#include "db/pool.hpp"
#include "logger/logger.hpp"
#include "webhook/sender.hpp"

namespace pos::webhook {
namespace {

using Clock = std::chrono::steady_clock;
// Upper bounds of the duration histogram, in seconds and ascending.
constexpr double kLatencyBounds[] = {0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10};
constexpr auto kDatabaseTime = std::chrono::seconds(10);
// Indexed by the Outcome values in WriteMetrics, so the order here must match that enum.
constexpr std::string_view kOutcomeNames[] = {"succeeded", "retrying", "failed", "refused"};

// Every wait on the database of one step ends here.
struct DatabaseDeadline {
    // Bound to the current fiber's own deadline, so an object must be made and destroyed on the
    // same fiber. slot stays declared before outer, which reads the old value through it.
    Clock::time_point& slot = fiber::CurrentLocals().deadline;
    Clock::time_point outer = slot;
    DatabaseDeadline() { slot = Clock::now() + kDatabaseTime; }
    ~DatabaseDeadline() { slot = outer; }
};

// The stored excerpt is text: valid UTF-8 without NUL, cut at a character boundary.
std::string TextExcerpt(std::string_view raw) {
    std::string out;
    size_t i = 0;
    while (i < raw.size() && out.size() < kKeptBytes) {
        const auto c = static_cast<unsigned char>(raw[i]);
        // The lead byte tells the character's length, with 0 for a byte that cannot start one.
        // NUL, a wrong continuation byte or a character running past the end makes ok false.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        bool ok = len > 0 && i + len <= raw.size() && c != 0;
        for (size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(raw[i + k]) & 0xc0) == 0x80;
        // A bad byte is replaced alone and reading resumes at the next one. A three-byte character
        // cut after two bytes thus becomes two question marks.
        if (!ok) len = 1;
        if (out.size() + (ok ? len : 1) > kKeptBytes) break;
        if (ok)
            out.append(raw.substr(i, len));
        else
            out.push_back('?');
        i += len;
    }
    return out;
}

// Spreads retries by up to a fifth either way, so deliveries that failed together do not all come
// back at the same moment. The generator is kept per thread and needs no lock.
double Jitter() {
    thread_local std::mt19937 rng{std::random_device{}()};
    return std::uniform_real_distribution<double>(0.8, 1.2)(rng);
}

}  // namespace

// schedule_ is read from settings_ and not from the parameter, which has been moved from by then,
// so settings_ must be declared before schedule_ in the class.
Worker::Worker(db::Pool& db, repository::WebhookRepository& repo, const SecretBox& box,
               config::Webhooks settings)
    : db_(db),
      repo_(repo),
      box_(box),
      settings_(std::move(settings)),
      schedule_(settings_.RetrySchedule()),
      latency_(kLatencyBounds) {
    // RetryDelay takes the last entry by size() - 1, which would wrap on an empty schedule. The
    // fallback is 5000 ms.
    if (schedule_.empty()) schedule_.emplace_back(5000);
}

Worker::~Worker() { Stop(); }

// A second call does nothing, also after Stop, since started_ is not reset. The work guard keeps
// loop_.run() from returning while the loop has nothing to do.
void Worker::Start() {
    if (started_) return;
    started_ = true;
    work_.emplace(loop_.get_executor());
    // The stop signals are for the thread that waits for them.
    sigset_t all, before;
    sigfillset(&all);
    // A new thread inherits its creator's signal mask, so everything is blocked just while the
    // thread is made and the caller's mask is put back afterwards.
    pthread_sigmask(SIG_SETMASK, &all, &before);
    boost::asio::post(loop_, [this] { fiber::Start(loop_, [this] { Run(); }); });
    thread_ = std::thread([this] { loop_.run(); });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

// The exchange lets one caller do the stopping; a later one returns at once, possibly before the
// thread has ended. The join waits for Run to drain, which can include a fan-out fiber sleeping
// out its poll interval.
void Worker::Stop() {
    if (!started_ || stopping_.exchange(true)) return;
    cancel_ = true;
    Wake();
    thread_.join();
}

// Posts to the loop, so a call from another thread does not touch the parking flags itself.
void Worker::Wake() {
    if (!started_) return;
    boost::asio::post(loop_, [this] { Kick(); });
}

// Must run on the loop's thread. kicked_ remembers a kick that comes while Run is busy, and
// wake_sent_ limits each park to a single wake.
void Worker::Kick() {
    kicked_ = true;
    if (parked_ && !wake_sent_ && main_) {
        wake_sent_ = true;
        fiber::Wake(main_);
    }
}

// Returns after d, or sooner when kicked. A kick that came since the last park uses up this one
// without waiting, so work reported while Run was busy is not left until the next poll.
void Worker::ParkFor(std::chrono::milliseconds d) {
    if (kicked_) {
        kicked_ = false;
        return;
    }
    parked_ = true;
    const bool woken = fiber::ParkUntil(Clock::now() + d);
    parked_ = false;
    if (!woken && wake_sent_) fiber::Park();  // the wake on its way resumes this park, not a later one
    wake_sent_ = false;
    kicked_ = false;
}

void Worker::Run() {
    // Set before any fiber that can kick is started; until then Kick merely leaves its flag.
    main_ = fiber::Current();
    // New events on a fiber of their own: rendering a batch's bodies never holds up claims.
    fiber::Start(loop_, [this] { FanOutLoop(); });
    const auto poll = std::chrono::milliseconds(settings_.PollIntervalInMillisecond);
    auto next_poll = Clock::now();
    bool failing = false;
    while (!stopping_) {
        bool more = false;
        try {
            // Outcomes and claims on the timer, or sooner once there is a batch's worth: a quarter
            // of the slots finished or free.
            const bool timer = Clock::now() >= next_poll;
            if (timer) next_poll = Clock::now() + poll;
            // With MaxConcurrency 100, 25 finished attempts cause a write before the timer does.
            // Flush comes before Claim, so those outcomes are recorded before more work is taken.
            if (timer || static_cast<int64_t>(finished_.size()) * 4 >= settings_.MaxConcurrency) Flush();
            // A claim is worth its round trip once a quarter of what one subscription may have
            // in flight has ended (or nothing is in flight).
            const int64_t free = settings_.MaxConcurrency - inflight_;
            // With 100 slots and 8 per subscription, 8 / 4 = 2 attempts must end before the next
            // claim. The lower bound of 1 covers limits under four.
            const int64_t batch = std::max<int64_t>(
                1, std::min(settings_.MaxConcurrency, settings_.MaxConcurrencyPerSubscription) / 4);
            if (free > 0 && (timer || inflight_ == 0 || ended_since_claim_ >= batch)) more = Claim();
            if (timer) DropIdleTransfers();
            failing = false;
        } catch (const std::exception& e) {
            // Only the first of a run of failures is logged; a step that succeeds arms the message
            // again.
            if (!failing) logger::NonContext().Errorf(nullptr, "webhook worker step failed: {}", e.what());
            failing = true;
        }
        // A claim that filled all free slots suggests more is waiting, so the next step follows at
        // once if slots have opened meanwhile.
        if (more && inflight_ < settings_.MaxConcurrency) continue;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next_poll - Clock::now());
        // At least 1 ms, so the fiber still parks and lets others run when the next poll is
        // already due.
        ParkFor(std::max(left, std::chrono::milliseconds(1)));
    }
    cancel_ = true;
    while (inflight_ > 0 || !fan_out_done_) ParkFor(std::chrono::milliseconds(20));
    // Attempts that ended while the loop above drained are still in finished_, and this is their
    // last chance to be written.
    Flush();
    idle_transfers_.clear();
    // Descriptors the fibers waited on stay registered with the loop: stop it outright.
    work_.reset();
    loop_.stop();
}

void Worker::FanOutLoop() {
    const auto poll = std::chrono::milliseconds(settings_.PollIntervalInMillisecond);
    bool failing = false;
    while (!stopping_) {
        bool more = false;
        try {
            more = FanOut();
            failing = false;
        } catch (const std::exception& e) {
            if (!failing) logger::NonContext().Errorf(nullptr, "webhook fan-out failed: {}", e.what());
            failing = true;
        }
        // A deliveries table that grew from nothing in seconds has no statistics until autovacuum
        // comes round (a minute or more), and the claim planned on guesses for it scans the whole
        // backlog each time; the fan-out, which makes it grow, keeps them fresh.
        if (made_since_analyze_ >= kAnalyzeAfter && Clock::now() - analyzed_at_ >= kAnalyzeEvery) {
            DatabaseDeadline deadline;
            if (auto ok = repo_.AnalyzeDeliveries(); !ok)
                logger::NonContext().Errorf(&ok.error(), "webhook deliveries analyze failed");
            // Reset after a failure too, so a failing analyze is not repeated on each pass.
            made_since_analyze_ = 0;
            analyzed_at_ = Clock::now();
        }
        if (more) {
            Kick();  // deliveries to claim
            continue;
        }
        fiber::ParkUntil(Clock::now() + poll);  // nothing else wakes this fiber
    }
    // Run waits for this before it stops the loop, which would otherwise cut this fiber off
    // midway.
    fan_out_done_ = true;
}

void Worker::Flush() {
    if (finished_.empty()) return;
    DatabaseDeadline deadline;
    std::vector<processor::AttemptOutcome> batch;
    std::vector<int> kinds;
    // Swapped out before Record waits on the database: deliveries that end meanwhile add to fresh
    // lists. Both lists are swapped together because entry i of one belongs to entry i of the
    // other.
    batch.swap(finished_);
    kinds.swap(finished_kind_);
    auto written = repo_.Record(batch);
    if (!written) {
        // The leases run out and the attempts are made again: at least once, never lost.
        logger::NonContext().Errorf(&written.error(), "failed to record {} webhook attempts", batch.size());
        return;
    }
    // Outcomes whose id Record did not return are left out of the counters.
    std::set<Uuid> ok(written->begin(), written->end());
    for (size_t i = 0; i < batch.size(); ++i)
        if (ok.contains(batch[i].delivery_id))
            outcomes_[static_cast<size_t>(kinds[i])].fetch_add(1, std::memory_order_relaxed);
}

// Reads a batch of events, renders their bodies and stores the deliveries in one transaction,
// together with the last position read. Returns true when another batch should be tried at once.
bool Worker::FanOut() {
    DatabaseDeadline deadline;
    size_t scanned = 0, made = 0, deliveries = 0;
    auto done = db_.Transaction([&]() -> Status {
        auto batch = repo_.NextEvents(kFanOutBatch);
        if (!batch) return std::unexpected(batch.error());
        // Nothing to do, or the cursor is not held here: made and scanned stay 0, so the caller
        // goes back to waiting for its poll.
        if (!batch->cursor_held || batch->scanned == 0) return {};
        scanned = batch->scanned;
        // The body is made here, once: every attempt sends these bytes. Its order is the one the
        // entry's own insert pictured; an entry written before its subscription could be seen
        // has none, and carries the order as it stands now. A round trip each, for the batch.
        std::vector<Uuid> pictured, unpictured;
        for (const auto& e : batch->events)
            if (e.body_order && e.has_snapshot) pictured.push_back(e.id);
        auto snapshots = repo_.SnapshotOrders(pictured);
        if (!snapshots) return std::unexpected(snapshots.error());
        // Also catches events marked as having a snapshot for which none was found, so they fall
        // back to the current order.
        for (const auto& e : batch->events)
            if (e.body_order && !snapshots->contains(e.id)) unpictured.push_back(*e.body_order);
        // unique drops only neighbouring duplicates, so the sort must come first. Several events
        // about one order then load it once.
        std::ranges::sort(unpictured);
        unpictured.erase(std::unique(unpictured.begin(), unpictured.end()), unpictured.end());
        auto current = repo_.CurrentOrders(unpictured);
        if (!current) return std::unexpected(current.error());

        std::vector<processor::RenderedEvent> rendered;
        rendered.reserve(batch->events.size());
        for (auto& e : batch->events) {
            const entities::Order* order = nullptr;
            if (e.body_order) {
                if (auto it = snapshots->find(e.id); it != snapshots->end())
                    order = &it->second;
                else if (auto now = current->find(*e.body_order); now != current->end())
                    order = &now->second;
                // An order of another organization is left out, so its data cannot reach this
                // event's subscribers.
                if (order && order->organization_id != e.organization_id) order = nullptr;
            }
            processor::RenderedEvent r;
            r.id = e.id;
            r.organization_id = e.organization_id;
            r.event_type = e.event_type;
            r.order_id = e.order_id;
            r.seq = e.seq;
            r.subscriptions = std::move(e.subscriptions);
            json::Writer w(r.body);
            w.BeginObject();
            w.Field("id", e.id).Field("type", e.event_type).Field("created_at", e.created_at);
            w.Field("organization_id", e.organization_id);
            w.Key("data").BeginObject();
            // The payload's own "order" is skipped even when no order was found. The one written
            // below is thus the sole "order" key in data.
            if (e.payload.is_object())
                for (const auto& [key, value] : e.payload.items())
                    if (key != "order") w.Field(key, value);
            if (order) w.Key("order").Value(*order);
            w.EndObject().EndObject();
            rendered.push_back(std::move(r));
        }
        made = rendered.size();
        // Counted per subscription: 3 events with 2 subscriptions each make 6 deliveries.
        // fanned_out_ counts events instead.
        for (const auto& r : rendered) deliveries += r.subscriptions.size();
        return repo_.StoreFanOut(rendered, batch->snapshots, batch->last_txid, batch->last_seq);
    });
    if (!done) {
        logger::NonContext().Errorf(&done.error(), "webhook fan-out failed");
        return false;
    }
    fanned_out_.fetch_add(made, std::memory_order_relaxed);
    made_since_analyze_ += deliveries;
    // A full scan suggests more events are waiting. Any made delivery also returns true, because
    // FanOutLoop kicks Run on that answer.
    return scanned == static_cast<size_t>(kFanOutBatch) || made > 0;
}

// Takes up to as many deliveries as there are free slots and starts a fiber for each. Returns true
// when it got all it asked for.
bool Worker::Claim() {
    DatabaseDeadline deadline;
    const int free = static_cast<int>(settings_.MaxConcurrency) - inflight_;
    if (free <= 0) return false;
    // What each subscription already has in flight goes along with its limit, so the repository
    // can count both against it.
    std::vector<std::pair<Uuid, int>> busy(per_subscription_.begin(), per_subscription_.end());
    // One token marks the whole claim; each delivery hands it back with its outcome or its
    // release.
    const Uuid token = Uuid::NewV4();
    auto claimed = repo_.Claim(free, static_cast<int>(settings_.MaxConcurrencyPerSubscription), busy, token,
                               std::chrono::seconds(settings_.LeaseInSecond));
    if (!claimed) {
        logger::NonContext().Errorf(&claimed.error(), "webhook claim failed");
        return false;
    }
    ended_since_claim_ = 0;
    for (auto& d : *claimed) {
        // Counted before the fiber starts, so a later claim already sees these slots as taken. The
        // fiber takes the counts back whether Deliver returns or throws a std::exception.
        ++inflight_;
        ++per_subscription_[d.subscription_id];
        fiber::Start(loop_, [this, d = std::move(d), token]() mutable {
            // Copied because d is moved into Deliver, while the id is still needed afterwards.
            const Uuid sub = d.subscription_id;
            auto transfer = TakeTransfer(sub);
            try {
                Deliver(std::move(d), token, *transfer);
                // Skipped when Deliver throws, so a transfer in an unknown state is destroyed and
                // not handed out again.
                GiveBack(sub, std::move(transfer));
            } catch (const std::exception& e) {
                logger::NonContext().Errorf(nullptr, "webhook delivery failed: {}", e.what());
            }
            --inflight_;
            ++ended_since_claim_;
            // Erased at zero, so the map holds just the subscriptions with something in flight.
            if (--per_subscription_[sub] <= 0) per_subscription_.erase(sub);
            Kick();
        });
    }
    return static_cast<int>(claimed->size()) == free;
}

// The transfer leaves the idle list while in use, so two deliveries never hold the same one. With
// none idle, a new one is made.
std::unique_ptr<client::CurlTransfer> Worker::TakeTransfer(const Uuid& subscription) {
    if (auto it = idle_transfers_.find(subscription);
        it != idle_transfers_.end() && !it->second.transfers.empty()) {
        auto t = std::move(it->second.transfers.back());
        it->second.transfers.pop_back();
        return t;
    }
    return std::make_unique<client::CurlTransfer>();
}

void Worker::GiveBack(const Uuid& subscription, std::unique_ptr<client::CurlTransfer> transfer) {
    auto& idle = idle_transfers_[subscription];
    idle.transfers.push_back(std::move(transfer));
    idle.used = Clock::now();
}

void Worker::DropIdleTransfers() {
    constexpr auto kKeepIdle = std::chrono::seconds(60);
    const auto now = Clock::now();
    // The time is kept per subscription, so one returned transfer keeps all of that subscription's
    // idle ones for another 60 s.
    std::erase_if(idle_transfers_, [&](const auto& entry) { return now - entry.second.used > kKeepIdle; });
}

// Signs and sends one delivery, then queues its outcome for Flush. The webhook id is the event's,
// so it stays the same on each retry, while the timestamp and signature are made anew.
void Worker::Deliver(processor::ClaimedDelivery d, Uuid lease_token, client::CurlTransfer& transfer) {
    const std::string id = d.event_id.String();
    const std::string timestamp = std::to_string(
        std::chrono::duration_cast<std::chrono::seconds>(json::Now().time_since_epoch()).count());
    std::string signature;
    // During a change of secret both the current and the previous one sign, giving two signatures
    // separated by a space. A secret that cannot be opened is skipped, and the other still signs.
    for (const auto* sealed : {&d.secret_sealed, d.previous_sealed ? &*d.previous_sealed : nullptr}) {
        if (!sealed) continue;
        auto secret = box_.Open(*sealed);
        auto key = secret ? SecretKey(*secret) : std::nullopt;
        if (!key) continue;
        if (!signature.empty()) signature += ' ';
        signature += Sign(*key, id, timestamp, d.body);
    }
    SendResult sent;
    // Nothing is sent unsigned. This counts as a failed attempt and follows the usual retry rules.
    if (signature.empty()) {
        sent.error = "the signing secret cannot be read with the configured key";
    } else {
        SendOptions options;
        options.timeout = std::chrono::milliseconds(settings_.TimeoutInMillisecond);
        options.allow_private_targets = settings_.AllowPrivateTargets;
        options.cancel = &cancel_;
        options.transfer = &transfer;
        sent = Send(d.url,
                    {{"webhook-id", id}, {"webhook-timestamp", timestamp}, {"webhook-signature", signature}},
                    d.body, options);
    }
    // Made after the sending, so the time the transfer took does not count against the database
    // wait.
    DatabaseDeadline deadline;
    if (sent.cancelled) {
        (void)repo_.Release(d.id, lease_token);  // taken again at once by whoever runs next
        return;
    }
    latency_.Observe(sent.took);
    processor::AttemptOutcome o;
    o.delivery_id = d.id;
    o.lease_token = lease_token;
    o.attempted_at = json::Now();
    // A status of 0 means no reply counted, and status_code is then left unset.
    if (sent.status) o.status_code = sent.status;
    o.duration_ms = std::chrono::duration_cast<std::chrono::milliseconds>(sent.took).count();
    o.excerpt = TextExcerpt(sent.excerpt);
    if (!sent.error.empty()) o.error = sent.error;
    Outcome outcome;
    if (sent.Succeeded()) {
        o.status = entities::delivery_status::kSucceeded;
        outcome = kSucceeded;
    } else {
        // d.attempts does not include this attempt, hence the + 1. The delay runs from
        // attempted_at, which was taken after the sending ended.
        const auto next = o.attempted_at + RetryDelay(d.attempts + 1);
        // Judged by when the next attempt would start: with a window of 3600 s, one due at 3601 s
        // ends the delivery as failed, while one at exactly 3600 s is still made.
        const bool window_over = next > d.window_start + std::chrono::seconds(settings_.RetryWindowInSecond);
        // A refused target is tried again too: it is resolved afresh, and may have been mended.
        if (window_over) {
            o.status = entities::delivery_status::kFailed;
            // The metric says refused whether or not the delivery will be retried; the stored
            // status tells the two apart.
            outcome = sent.refused ? kRefused : kFailed;
        } else {
            o.status = entities::delivery_status::kPending;
            o.next_attempt_at = next;
            outcome = sent.refused ? kRefused : kRetrying;
        }
    }
    // The two lists must grow together with no wait in between, as Flush pairs them by index.
    finished_.push_back(std::move(o));
    finished_kind_.push_back(outcome);
}

// Attempts beyond the schedule repeat its last entry. With 5000 and 60000 ms, the first failure
// waits about 4000 to 6000 ms and the fifth 48000 to 72000.
std::chrono::milliseconds Worker::RetryDelay(int64_t attempts_done) {
    const size_t i = static_cast<size_t>(std::max<int64_t>(1, attempts_done) - 1);
    const auto base = schedule_[std::min(i, schedule_.size() - 1)];
    return std::chrono::milliseconds(static_cast<int64_t>(static_cast<double>(base.count()) * Jitter()));
}

// Relaxed loads are enough, since each counter stands alone and none is used to order other data.
// A scrape during a flush may see part of its batch.
void Worker::WriteMetrics(metrics::TextWriter& w) const {
    w.Family("pos_webhook_deliveries_total", "counter",
             "Webhook delivery attempts by outcome: succeeded, retrying (failed, tried again later), failed "
             "(for good), refused (target not allowed; tried again later like a failure).");
    for (int i = 0; i < kOutcomes; ++i)
        w.Sample("pos_webhook_deliveries_total", {{"outcome", kOutcomeNames[i]}},
                 outcomes_[static_cast<size_t>(i)].load(std::memory_order_relaxed));
    w.Family("pos_webhook_events_fanned_out_total", "counter", "History entries turned into deliveries.");
    w.Sample("pos_webhook_events_fanned_out_total", fanned_out_.load(std::memory_order_relaxed));
    w.Family("pos_webhook_delivery_duration_seconds", "histogram", "Time of each delivery attempt.");
    w.HistogramSeries("pos_webhook_delivery_duration_seconds", {}, latency_.Bounds(), latency_.Read()[0]);
}

}  // namespace pos::webhook
