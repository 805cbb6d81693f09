#pragma once
// What the webhook processor and the delivery worker need from the database. Every read and
// write of a subscription or delivery names the organization, so another one's is never found.
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "entities/order.hpp"
#include "entities/webhook.hpp"
#include "processor/list_result.hpp"
#include "repository/tenant_tables.hpp"
#include "util/error.hpp"

namespace pos::processor {

// A subscription with its sealed secrets, as the worker signs with them.
struct SealedSubscription {
    entities::WebhookSubscription subscription;
    std::string secret_sealed;
    std::optional<std::string> previous_sealed;  // until previous_expires_at
    std::optional<TimePoint> previous_expires_at;
};

struct SubscriptionChange {
    std::optional<std::string> url;
    std::optional<std::vector<std::string>> event_types;
    std::optional<std::string> description;
    std::optional<bool> is_active;
};

// One history entry the fan-out found, with the subscriptions it goes to.
struct OutboxEvent {
    Uuid id;
    int64_t seq = 0;
    Uuid organization_id;
    std::optional<Uuid> order_id;
    std::optional<Uuid> body_order;  // the order the body carries: its own, or a settlement's
    std::string event_type;
    Json payload;
    TimePoint created_at{};
    std::vector<Uuid> subscriptions;
    bool has_snapshot = false;  // its insert pictured the order (webhook_order_snapshots)
};

struct OutboxBatch {
    bool cursor_held = false;  // false: another instance is fanning out
    std::string last_txid;     // where the batch ends, to move the cursor to
    int64_t last_seq = 0;
    size_t scanned = 0;
    std::vector<OutboxEvent> events;  // only those some subscription wants
    std::vector<Uuid> snapshots;      // every scanned entry with a picture, used or not
};

struct RenderedEvent {
    Uuid id;
    Uuid organization_id;
    std::string event_type;
    std::optional<Uuid> order_id;
    int64_t seq = 0;
    std::string body;
    std::vector<Uuid> subscriptions;
};

// A claimed delivery, with what sending it takes.
struct ClaimedDelivery {
    Uuid id;
    Uuid subscription_id;
    Uuid event_id;
    int64_t attempts = 0;  // before this one
    TimePoint window_start{};
    std::string url;
    std::string secret_sealed;
    std::optional<std::string> previous_sealed;
    std::string body;
};

struct AttemptOutcome {
    Uuid delivery_id;
    Uuid lease_token;
    std::string status;  // the delivery's status after this attempt
    std::optional<TimePoint> next_attempt_at;
    TimePoint attempted_at{};
    std::optional<int64_t> status_code;
    int64_t duration_ms = 0;
    std::string excerpt;
    std::optional<std::string> error;
};

class WebhookRepository {
public:
    virtual ~WebhookRepository() = default;

    virtual Status Create(const entities::WebhookSubscription& s, const std::string& secret_sealed) = 0;
    virtual Result<std::vector<entities::WebhookSubscription>> List(const Uuid& organization_id) = 0;
    virtual Result<entities::WebhookSubscription> Get(const Uuid& organization_id, const Uuid& id) = 0;
    virtual Result<entities::WebhookSubscription> Update(const Uuid& organization_id, const Uuid& id,
                                                         const SubscriptionChange& change) = 0;
    virtual Status Delete(const Uuid& organization_id, const Uuid& id) = 0;
    // The current secret becomes the previous one, signing alongside until `previous_until`.
    virtual Result<entities::WebhookSubscription> Rotate(const Uuid& organization_id, const Uuid& id,
                                                         const std::string& secret_sealed,
                                                         TimePoint previous_until) = 0;

    virtual Result<ListResult<entities::WebhookDelivery>> ListDeliveries(
        const Uuid& organization_id, const Uuid& subscription_id, const std::optional<std::string>& status,
        int64_t limit, int64_t offset) = 0;
    // Pending again, due now, with a fresh retry window. Not found: record not found; a pending
    // delivery is left as it is and answered with kDeliveryPending.
    virtual Result<entities::WebhookDelivery> Redeliver(const Uuid& organization_id,
                                                        const Uuid& subscription_id,
                                                        const Uuid& delivery_id) = 0;
    // A test event and its one delivery, due now.
    virtual Result<entities::WebhookDelivery> EnqueueTest(const Uuid& organization_id,
                                                          const Uuid& subscription_id, const Uuid& event_id,
                                                          const std::string& body) = 0;

    // The worker's side. Within a transaction: holds the cursor (or finds it held) and reads the
    // next entries of finished transactions.
    virtual Result<OutboxBatch> NextEvents(int limit) = 0;
    // The orders as the entries' own inserts pictured them, by entry id; one round trip.
    virtual Result<std::map<Uuid, entities::Order>> SnapshotOrders(const std::vector<Uuid>& event_ids) = 0;
    // The orders as they stand now, by id, with their lines; one round trip.
    virtual Result<std::map<Uuid, entities::Order>> CurrentOrders(const std::vector<Uuid>& order_ids) = 0;
    // Stores the bodies and deliveries, drops the pictures read and moves the cursor, in the same
    // transaction.
    virtual Status StoreFanOut(const std::vector<RenderedEvent>& events, const std::vector<Uuid>& snapshots,
                               const std::string& last_txid, int64_t last_seq) = 0;
    // Claims up to `limit` due deliveries whose earlier events of the same order are done,
    // at most `per_subscription` of one subscription less what `busy` already holds.
    virtual Result<std::vector<ClaimedDelivery>> Claim(int limit, int per_subscription,
                                                       const std::vector<std::pair<Uuid, int>>& busy,
                                                       const Uuid& lease_token,
                                                       std::chrono::milliseconds lease) = 0;
    // Writes the outcomes in one statement; gives the deliveries written, leaving out those whose
    // lease was lost (taken over), for which nothing is written.
    virtual Result<std::vector<Uuid>> Record(const std::vector<AttemptOutcome>& outcomes) = 0;
    virtual Status Release(const Uuid& delivery_id, const Uuid& lease_token) = 0;
    // Fresh planner statistics for the deliveries table.
    virtual Status AnalyzeDeliveries() = 0;
};

inline constexpr std::string_view kDeliveryPending = "webhook_delivery_pending";

}  // namespace pos::processor
