#pragma once
// Webhook subscriptions and their deliveries, scoped to the caller's organization: another
// organization's subscription or delivery is answered exactly as a missing one.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "entities/webhook.hpp"
#include "repository/webhook_repository.hpp"
#include "util/ctx.hpp"
#include "webhook/signing.hpp"

namespace pos::processor {

// Tags of the errors the routes answer with a status of their own.
inline constexpr std::string_view kWebhookNotFound = "webhook_not_found";
inline constexpr std::string_view kWebhooksOff = "webhooks_off";

struct CreateSubscription {
    std::string url;
    std::vector<std::string> event_types;
    std::string description;
};

struct DeliveryPage {
    std::vector<entities::WebhookDelivery> deliveries;
    int64_t total_count = 0;
    int64_t page = 1;
    int64_t limit = 10;
    int64_t total_pages = 0;
};

class WebhookProcessor {
public:
    // `wake` tells this instance's worker that a delivery is due now.
    WebhookProcessor(repository::WebhookRepository& repo, const webhook::SecretBox& box,
                     std::function<void()> wake)
        : repo_(repo), box_(box), wake_(std::move(wake)) {}

    Result<entities::WebhookSubscription> Create(const Ctx& ctx, const CreateSubscription& req);
    Result<std::vector<entities::WebhookSubscription>> List(const Ctx& ctx);
    Result<entities::WebhookSubscription> Get(const Ctx& ctx, const Uuid& id);
    Result<entities::WebhookSubscription> Update(const Ctx& ctx, const Uuid& id,
                                                 const SubscriptionChange& change);
    Status Delete(const Ctx& ctx, const Uuid& id);
    Result<entities::WebhookSubscription> RotateSecret(const Ctx& ctx, const Uuid& id);
    Result<DeliveryPage> ListDeliveries(const Ctx& ctx, const Uuid& id,
                                        const std::optional<std::string>& status, int64_t page,
                                        int64_t limit);
    Result<entities::WebhookDelivery> Redeliver(const Ctx& ctx, const Uuid& id, const Uuid& delivery_id);
    Result<entities::WebhookDelivery> SendTest(const Ctx& ctx, const Uuid& id);

    // How long a rotated-out secret keeps signing.
    static constexpr std::chrono::hours kRotationOverlap{24};

private:
    repository::WebhookRepository& repo_;
    const webhook::SecretBox& box_;
    std::function<void()> wake_;
};

}  // namespace pos::processor
