#pragma once
#include "db/pool.hpp"
#include "processor/webhook_repository.hpp"

namespace pos::repository {

class WebhookRepositoryImpl final : public processor::WebhookRepository {
public:
    explicit WebhookRepositoryImpl(db::Pool& db) : db_(db) {}

    Status Create(const entities::WebhookSubscription& s, const std::string& secret_sealed) override;
    Result<std::vector<entities::WebhookSubscription>> List(const Uuid& organization_id) override;
    Result<entities::WebhookSubscription> Get(const Uuid& organization_id, const Uuid& id) override;
    Result<entities::WebhookSubscription> Update(const Uuid& organization_id, const Uuid& id,
                                                 const processor::SubscriptionChange& change) override;
    Status Delete(const Uuid& organization_id, const Uuid& id) override;
    Result<entities::WebhookSubscription> Rotate(const Uuid& organization_id, const Uuid& id,
                                                 const std::string& secret_sealed,
                                                 TimePoint previous_until) override;
    Result<processor::ListResult<entities::WebhookDelivery>> ListDeliveries(
        const Uuid& organization_id, const Uuid& subscription_id, const std::optional<std::string>& status,
        int64_t limit, int64_t offset) override;
    Result<entities::WebhookDelivery> Redeliver(const Uuid& organization_id, const Uuid& subscription_id,
                                                const Uuid& delivery_id) override;
    Result<entities::WebhookDelivery> EnqueueTest(const Uuid& organization_id, const Uuid& subscription_id,
                                                  const Uuid& event_id, const std::string& body) override;

    Result<processor::OutboxBatch> NextEvents(int limit) override;
    Result<std::map<Uuid, entities::Order>> SnapshotOrders(const std::vector<Uuid>& event_ids) override;
    Result<std::map<Uuid, entities::Order>> CurrentOrders(const std::vector<Uuid>& order_ids) override;
    Status StoreFanOut(const std::vector<processor::RenderedEvent>& events,
                       const std::vector<Uuid>& snapshots, const std::string& last_txid,
                       int64_t last_seq) override;
    Result<std::vector<processor::ClaimedDelivery>> Claim(int limit, int per_subscription,
                                                          const std::vector<std::pair<Uuid, int>>& busy,
                                                          const Uuid& lease_token,
                                                          std::chrono::milliseconds lease) override;
    Result<std::vector<Uuid>> Record(const std::vector<processor::AttemptOutcome>& outcomes) override;
    Status Release(const Uuid& delivery_id, const Uuid& lease_token) override;
    Status AnalyzeDeliveries() override;

private:
    db::Pool& db_;
};

}  // namespace pos::repository
