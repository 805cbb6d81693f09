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

inline constexpr std::string_view kDeliveryPending = "webhook_delivery_pending";

}  // namespace pos::processor
