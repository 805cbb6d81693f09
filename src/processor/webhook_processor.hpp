#pragma once
// Webhook subscriptions and their deliveries, scoped to the caller's organization: another
// organization's subscription or delivery is answered exactly as a missing one.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "entities/webhook.hpp"
#include "processor/webhook_repository.hpp"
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
    virtual ~WebhookProcessor() = default;
    virtual Result<entities::WebhookSubscription> Create(const Ctx& ctx, const CreateSubscription& req) = 0;
    virtual Result<std::vector<entities::WebhookSubscription>> List(const Ctx& ctx) = 0;
    virtual Result<entities::WebhookSubscription> Get(const Ctx& ctx, const Uuid& id) = 0;
    virtual Result<entities::WebhookSubscription> Update(const Ctx& ctx, const Uuid& id,
                                                         const SubscriptionChange& change) = 0;
    virtual Status Delete(const Ctx& ctx, const Uuid& id) = 0;
    virtual Result<entities::WebhookSubscription> RotateSecret(const Ctx& ctx, const Uuid& id) = 0;
    virtual Result<DeliveryPage> ListDeliveries(const Ctx& ctx, const Uuid& id,
                                                const std::optional<std::string>& status, int64_t page,
                                                int64_t limit) = 0;
    virtual Result<entities::WebhookDelivery> Redeliver(const Ctx& ctx, const Uuid& id,
                                                        const Uuid& delivery_id) = 0;
    virtual Result<entities::WebhookDelivery> SendTest(const Ctx& ctx, const Uuid& id) = 0;
};

class WebhookProcessorImpl final : public WebhookProcessor {
public:
    // `wake` tells this instance's worker that a delivery is due now.
    WebhookProcessorImpl(WebhookRepository& repo, const webhook::SecretBox& box, std::function<void()> wake)
        : repo_(repo), box_(box), wake_(std::move(wake)) {}

    Result<entities::WebhookSubscription> Create(const Ctx& ctx, const CreateSubscription& req) override;
    Result<std::vector<entities::WebhookSubscription>> List(const Ctx& ctx) override;
    Result<entities::WebhookSubscription> Get(const Ctx& ctx, const Uuid& id) override;
    Result<entities::WebhookSubscription> Update(const Ctx& ctx, const Uuid& id,
                                                 const SubscriptionChange& change) override;
    Status Delete(const Ctx& ctx, const Uuid& id) override;
    Result<entities::WebhookSubscription> RotateSecret(const Ctx& ctx, const Uuid& id) override;
    Result<DeliveryPage> ListDeliveries(const Ctx& ctx, const Uuid& id,
                                        const std::optional<std::string>& status, int64_t page,
                                        int64_t limit) override;
    Result<entities::WebhookDelivery> Redeliver(const Ctx& ctx, const Uuid& id,
                                                const Uuid& delivery_id) override;
    Result<entities::WebhookDelivery> SendTest(const Ctx& ctx, const Uuid& id) override;

    // How long a rotated-out secret keeps signing.
    static constexpr std::chrono::hours kRotationOverlap{24};

private:
    WebhookRepository& repo_;
    const webhook::SecretBox& box_;
    std::function<void()> wake_;
};

}  // namespace pos::processor
