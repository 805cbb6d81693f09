/*
 * Manages webhook subscriptions and queues deliveries for a worker to send. Each method passes the
 * caller's organization to the repository, directly or through Get, and most turn a missing record
 * into one tagged NotFound error through Scoped. Create and RotateSecret also need a usable secret
 * box, since they store a sealed secret and hand the clear one back. Redeliver and SendTest queue
 * a row first and then wake the worker.
 */
#include "processor/webhook_processor.hpp"

namespace pos::processor {
namespace {

using entities::WebhookDelivery;
using entities::WebhookSubscription;

// Builds a new error from the cause's message so that it carries the tag and code the routes look
// for. Subscriptions and deliveries share both and differ only in the text.
Error NotFound(std::string_view what, const Error& cause) {
    return Error::Wrap(fmt::format("{} not found", what),
                       Error(cause.Message(), kWebhookNotFound).As(ErrorKind::NotFound, "webhook_not_found"));
}

Error WebhooksOff() {
    return Error("webhooks are not configured", kWebhooksOff)
        .As(ErrorKind::Unavailable, "webhooks_unavailable");
}

// Missing records are the routes' 404; anything else keeps its own cause.
template <class T>
Result<T> Scoped(Result<T> r, std::string_view what) {
    if (!r && errors::IsRecordNotFound(r.error())) return std::unexpected(NotFound(what, r.error()));
    return r;
}

Status Scoped(Status r, std::string_view what) {
    if (!r && errors::IsRecordNotFound(r.error())) return std::unexpected(NotFound(what, r.error()));
    return r;
}

}  // namespace

Result<WebhookSubscription> WebhookProcessor::Create(const Ctx& ctx, const CreateSubscription& req) {
    // Checked before a secret is made, since without a usable box it could not be sealed.
    if (!box_.Usable()) return Fail(WebhooksOff());
    WebhookSubscription s;
    s.id = Uuid::NewV4();
    s.organization_id = ctx.caller.OrganizationID;
    s.url = req.url;
    s.event_types = req.event_types;
    s.description = req.description;
    s.is_active = true;
    s.created_at = s.updated_at = json::Now();
    std::string secret = webhook::NewSecret();
    // The repository gets the secret only in sealed form; s.secret is still unset at this point.
    // The clear text is added to the returned value once the insert has succeeded.
    if (auto r = repo_.Create(s, box_.Seal(secret)); !r)
        return Fail(Error::Wrap("failed to create webhook subscription", r.error()));
    s.secret = std::move(secret);
    return s;
}

Result<std::vector<WebhookSubscription>> WebhookProcessor::List(const Ctx& ctx) {
    auto r = repo_.List(ctx.caller.OrganizationID);
    if (!r) return Fail(Error::Wrap("failed to list webhook subscriptions", r.error()));
    return r;
}

Result<WebhookSubscription> WebhookProcessor::Get(const Ctx& ctx, const Uuid& id) {
    return Scoped(repo_.Get(ctx.caller.OrganizationID, id), "webhook subscription");
}

Result<WebhookSubscription> WebhookProcessor::Update(const Ctx& ctx, const Uuid& id,
                                                     const SubscriptionChange& change) {
    return Scoped(repo_.Update(ctx.caller.OrganizationID, id, change), "webhook subscription");
}

Status WebhookProcessor::Delete(const Ctx& ctx, const Uuid& id) {
    return Scoped(repo_.Delete(ctx.caller.OrganizationID, id), "webhook subscription");
}

Result<WebhookSubscription> WebhookProcessor::RotateSecret(const Ctx& ctx, const Uuid& id) {
    if (!box_.Usable()) return Fail(WebhooksOff());
    std::string secret = webhook::NewSecret();
    // The time passed is when the outgoing secret stops signing: rotated at noon, it stays in use
    // until noon the next day, which gives receivers time to switch.
    auto s =
        Scoped(repo_.Rotate(ctx.caller.OrganizationID, id, box_.Seal(secret), json::Now() + kRotationOverlap),
               "webhook subscription");
    if (!s) return s;
    s->secret = std::move(secret);
    return s;
}

Result<DeliveryPage> WebhookProcessor::ListDeliveries(const Ctx& ctx, const Uuid& id,
                                                      const std::optional<std::string>& status, int64_t page,
                                                      int64_t limit) {
    // The subscription first: another organization's answers as missing, not as an empty list.
    if (auto s = Get(ctx, id); !s) return std::unexpected(s.error());
    // Pages count from 1, so page 3 with a limit of 10 skips 20 rows.
    auto found = repo_.ListDeliveries(ctx.caller.OrganizationID, id, status, limit, (page - 1) * limit);
    if (!found) return Fail(Error::Wrap("failed to list webhook deliveries", found.error()));
    DeliveryPage out;
    out.deliveries = std::move(found->rows);
    out.total_count = found->total;
    out.page = page;
    out.limit = limit;
    // Rounds up: with a limit of 10, 20 rows give 2 pages, 21 give 3 and none give 0. The limit
    // must be at least 1, as it is the divisor.
    out.total_pages = (found->total + limit - 1) / limit;
    return out;
}

Result<WebhookDelivery> WebhookProcessor::Redeliver(const Ctx& ctx, const Uuid& id, const Uuid& delivery_id) {
    auto d = Scoped(repo_.Redeliver(ctx.caller.OrganizationID, id, delivery_id), "webhook delivery");
    // Wakes only after the row is queued, or the worker could look and find nothing. The function
    // may be empty, and calling an empty std::function throws.
    if (d && wake_) wake_();
    return d;
}

Result<WebhookDelivery> WebhookProcessor::SendTest(const Ctx& ctx, const Uuid& id) {
    // Made here because the same id goes into the body and to EnqueueTest, so the receiver sees
    // the id the event is queued under.
    const Uuid event_id = Uuid::NewV4();
    std::string body;
    json::Writer w(body);
    w.BeginObject();
    w.Field("id", event_id).Field("type", entities::webhook_event_type::kTest);
    w.Field("created_at", json::Now()).Field("organization_id", ctx.caller.OrganizationID);
    w.Key("data").BeginObject().Field("subscription_id", id).Field("message", "test event").EndObject();
    w.EndObject();
    auto d = Scoped(repo_.EnqueueTest(ctx.caller.OrganizationID, id, event_id, body), "webhook subscription");
    if (d && wake_) wake_();
    return d;
}

}  // namespace pos::processor
