#pragma once
// Subscriptions, the outbox cursor, event bodies and deliveries.
#include "db/pool.hpp"
#include "processor/webhook_repository.hpp"

namespace pos::repository {

class WebhookRepository {
public:
    explicit WebhookRepository(db::Pool& db) : db_(db) {}

    Status Create(const entities::WebhookSubscription& s, const std::string& secret_sealed);
    Result<std::vector<entities::WebhookSubscription>> List(const Uuid& organization_id);
    Result<entities::WebhookSubscription> Get(const Uuid& organization_id, const Uuid& id);
    Result<entities::WebhookSubscription> Update(const Uuid& organization_id, const Uuid& id,
                                                 const processor::SubscriptionChange& change);
    Status Delete(const Uuid& organization_id, const Uuid& id);
    // The current secret becomes the previous one, signing alongside until `previous_until`.
    Result<entities::WebhookSubscription> Rotate(const Uuid& organization_id, const Uuid& id,
                                                 const std::string& secret_sealed, TimePoint previous_until);

    Result<processor::ListResult<entities::WebhookDelivery>> ListDeliveries(
        const Uuid& organization_id, const Uuid& subscription_id, const std::optional<std::string>& status,
        int64_t limit, int64_t offset);
    // Pending again, due now, with a fresh retry window. Not found: record not found; a pending
    // delivery is left as it is and answered with kDeliveryPending.
    Result<entities::WebhookDelivery> Redeliver(const Uuid& organization_id, const Uuid& subscription_id,
                                                const Uuid& delivery_id);
    // A test event and its one delivery, due now.
    Result<entities::WebhookDelivery> EnqueueTest(const Uuid& organization_id, const Uuid& subscription_id,
                                                  const Uuid& event_id, const std::string& body);

    // The worker's side. Within a transaction: holds the cursor (or finds it held) and reads the
    // next entries of finished transactions.
    Result<processor::OutboxBatch> NextEvents(int limit);
    // The orders as the entries' own inserts pictured them, by entry id; one round trip.
    Result<std::map<Uuid, entities::Order>> SnapshotOrders(const std::vector<Uuid>& event_ids);
    // The orders as they stand now, by id, with their lines; one round trip.
    Result<std::map<Uuid, entities::Order>> CurrentOrders(const std::vector<Uuid>& order_ids);
    // Stores the bodies and deliveries, drops the pictures read and moves the cursor, in the same
    // transaction.
    Status StoreFanOut(const std::vector<processor::RenderedEvent>& events,
                       const std::vector<Uuid>& snapshots, const std::string& last_txid, int64_t last_seq);
    // Claims up to `limit` due deliveries whose earlier events of the same order are done,
    // at most `per_subscription` of one subscription less what `busy` already holds.
    Result<std::vector<processor::ClaimedDelivery>> Claim(int limit, int per_subscription,
                                                          const std::vector<std::pair<Uuid, int>>& busy,
                                                          const Uuid& lease_token,
                                                          std::chrono::milliseconds lease);
    // Writes the outcomes in one statement; gives the deliveries written, leaving out those whose
    // lease was lost (taken over), for which nothing is written.
    Result<std::vector<Uuid>> Record(const std::vector<processor::AttemptOutcome>& outcomes);
    Status Release(const Uuid& delivery_id, const Uuid& lease_token);
    // Fresh planner statistics for the deliveries table.
    Status AnalyzeDeliveries();

private:
    db::Pool& db_;
};

}  // namespace pos::repository
