#pragma once
// Webhook subscriptions of an organization and the deliveries made to them. Written to JSON by
// hand: the secret appears only in the answers that make one.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.hpp"
#include "util/uuid.hpp"

namespace pos::entities {

namespace webhook_event_type {
// Sent by the test route; stock events are the two inventory ones.
inline constexpr std::string_view kLowStock = "inventory.low_stock";
inline constexpr std::string_view kTest = "webhook.test";
inline constexpr std::string_view kAll = "*";
}  // namespace webhook_event_type

namespace delivery_status {
inline constexpr std::string_view kPending = "pending";
inline constexpr std::string_view kSucceeded = "succeeded";
inline constexpr std::string_view kFailed = "failed";
}  // namespace delivery_status

struct WebhookSubscription {
    Uuid id;
    Uuid organization_id;
    std::string url;
    std::vector<std::string> event_types;
    std::string description;
    bool is_active = true;
    std::optional<std::string> secret;  // in the answer that made it only
    TimePoint created_at{};
    TimePoint updated_at{};

    void WriteJson(json::Writer& w) const {
        w.BeginObject();
        w.Field("id", id).Field("url", url).Field("event_types", event_types);
        w.Field("description", description).Field("is_active", is_active);
        if (secret) w.Field("secret", *secret);
        w.Field("created_at", created_at).Field("updated_at", updated_at);
        w.EndObject();
    }
};

struct WebhookDelivery {
    Uuid id;
    Uuid subscription_id;
    Uuid event_id;
    std::string event_type;
    std::string status;
    int64_t attempts = 0;
    std::optional<TimePoint> next_attempt_at;  // while pending
    std::optional<TimePoint> last_attempt_at;
    std::optional<int64_t> last_status_code;
    std::optional<int64_t> last_duration_ms;
    std::optional<std::string> last_response_excerpt;
    std::optional<std::string> last_error;
    TimePoint created_at{};
    TimePoint updated_at{};

    void WriteJson(json::Writer& w) const {
        w.BeginObject();
        w.Field("id", id).Field("subscription_id", subscription_id).Field("event_id", event_id);
        w.Field("event_type", event_type).Field("status", status).Field("attempts", attempts);
        w.Field("next_attempt_at", next_attempt_at).Field("last_attempt_at", last_attempt_at);
        w.Field("last_status_code", last_status_code).Field("last_duration_ms", last_duration_ms);
        w.Field("last_response_excerpt", last_response_excerpt).Field("last_error", last_error);
        w.Field("created_at", created_at).Field("updated_at", updated_at);
        w.EndObject();
    }
};

}  // namespace pos::entities
