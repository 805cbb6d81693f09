#pragma once
// The webhook routes. They are newer than the envelope's status rules, so their failures carry
// honest statuses: 400 for bad input (naming the field), 403 for a role other than admin, 404
// for a missing subscription or delivery (another organization's included).
#include "app/wire.hpp"
#include "http/context.hpp"
#include "processor/webhook_processor.hpp"

namespace pos::handler {

class WebhookHandler {
public:
    explicit WebhookHandler(processor::WebhookProcessor& webhooks) : webhooks_(webhooks) {}

    // Declares the routes, answered by the processor the app lent on the Wire (the one its
    // worker's wake-ups come from).
    static void Mount(app::Wire& w);

    // Admins only, refused with 403 in the envelope.
    static void RequireAdmin(http::Context& c);

    void Create(http::Context& c);
    void List(http::Context& c);
    void Get(http::Context& c);
    void Update(http::Context& c);
    void Delete(http::Context& c);
    void RotateSecret(http::Context& c);
    void ListDeliveries(http::Context& c);
    void Redeliver(http::Context& c);
    void SendTest(http::Context& c);

private:
    processor::WebhookProcessor& webhooks_;
};

// The event types a subscription may name ("*" is every one).
bool KnownEventType(std::string_view type);

}  // namespace pos::handler
