#include "handler/webhook_handler.hpp"

#include "entities/order_event.hpp"
#include "util/response_writer.hpp"
#include "webhook/sender.hpp"

namespace pos::handler {
namespace {

using entities::WebhookDelivery;
using entities::WebhookSubscription;

constexpr std::string_view kEntity = "webhook";
constexpr size_t kMaxDescription = 1000;

void Fail(http::Context& c, int status, std::string_view code, std::string_view cause) {
    c.Write(status, util::FailureBody(code, kEntity, cause));
}

void BadRequest(http::Context& c, std::string_view cause) { Fail(c, 400, "invalid_request", cause); }

template <class T>
void Answer(http::Context& c, int status, const T& data) {
    std::string body = "{\"success\":true,\"data\":";
    json::Writer(body).Value(data);
    body += ",\"errors\":null}";
    c.Write(status, std::move(body));
}

// Logs and answers a processor failure with its status.
void Failed(http::Context& c, std::string_view op, const Error& e) {
    if (e.Is(processor::kWebhookNotFound)) return Fail(c, 404, "not_found", e.Message());
    if (e.Is(processor::kDeliveryPending)) return Fail(c, 409, "delivery_pending", e.Message());
    if (e.Is(processor::kWebhooksOff)) return Fail(c, 503, "webhooks_unavailable", e.Message());
    c.RequestCtx().log.Errorf(&e, "WebhookHandler::{} -> request failed", op);
    Fail(c, 500, "internal_error", "internal server error");
}

std::optional<Uuid> PathUuid(http::Context& c, std::string_view param) {
    auto id = Uuid::Parse(c.Param(param));
    if (!id) BadRequest(c, fmt::format("{}: must be a UUID", param));
    return id;
}

std::optional<Json> Body(http::Context& c) {
    auto body = Json::parse(c.request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        BadRequest(c, "body: must be a JSON object");
        return std::nullopt;
    }
    return body;
}

// The field's problem, or nullopt when it is fine.
std::optional<std::string> CheckUrl(const Json& v) {
    if (!v.is_string()) return "url: must be a string";
    if (auto problem = webhook::UrlProblem(v.get<std::string>())) return "url: " + *problem;
    return std::nullopt;
}

std::optional<std::string> CheckTypes(const Json& v, std::vector<std::string>& out) {
    if (!v.is_array() || v.empty()) return "event_types: must be a non-empty list of event types";
    for (const auto& t : v) {
        if (!t.is_string() || !KnownEventType(t.get<std::string>()))
            return fmt::format("event_types: unknown event type {}", t.dump());
        out.push_back(t.get<std::string>());
    }
    return std::nullopt;
}

std::optional<std::string> CheckDescription(const Json& v) {
    if (!v.is_string()) return "description: must be a string";
    if (v.get<std::string>().size() > kMaxDescription) return "description: must be at most 1000 bytes";
    if (v.get<std::string>().find('\0') != std::string::npos) return "description: must not contain NUL";
    return std::nullopt;
}

}  // namespace

bool KnownEventType(std::string_view type) {
    namespace t = entities::order_event_type;
    namespace w = entities::webhook_event_type;
    for (std::string_view known : {t::kOrderCreated, t::kItemsAdded, t::kOrderUpdated, t::kCustomerSet,
                                   t::kPaymentCreated, t::kPaymentRefunded, t::kOrderVoided,
                                   t::kOrderRefunded, t::kInventoryOversold, w::kLowStock, w::kTest, w::kAll})
        if (type == known) return true;
    return false;
}

void WebhookHandler::RequireAdmin(http::Context& c) {
    if (c.values.GetOr(http::keys::UserRole) == "admin") return c.Next();
    Fail(c, 403, "forbidden", "only an admin may manage webhooks");
    c.Abort();
}

void WebhookHandler::Create(http::Context& c) {
    auto body = Body(c);
    if (!body) return;
    processor::CreateSubscription req;
    if (!body->contains("url")) return BadRequest(c, "url: is required");
    if (auto bad = CheckUrl((*body)["url"])) return BadRequest(c, *bad);
    req.url = (*body)["url"].get<std::string>();
    if (!body->contains("event_types")) return BadRequest(c, "event_types: is required");
    if (auto bad = CheckTypes((*body)["event_types"], req.event_types)) return BadRequest(c, *bad);
    if (body->contains("description") && !(*body)["description"].is_null()) {
        if (auto bad = CheckDescription((*body)["description"])) return BadRequest(c, *bad);
        req.description = (*body)["description"].get<std::string>();
    }
    auto s = webhooks_.Create(c.RequestCtx(), req);
    if (!s) return Failed(c, "Create", s.error());
    Answer(c, 201, *s);
}

void WebhookHandler::List(http::Context& c) {
    auto s = webhooks_.List(c.RequestCtx());
    if (!s) return Failed(c, "List", s.error());
    Answer(c, 200, *s);
}

void WebhookHandler::Get(http::Context& c) {
    auto id = PathUuid(c, "id");
    if (!id) return;
    auto s = webhooks_.Get(c.RequestCtx(), *id);
    if (!s) return Failed(c, "Get", s.error());
    Answer(c, 200, *s);
}

void WebhookHandler::Update(http::Context& c) {
    auto id = PathUuid(c, "id");
    if (!id) return;
    auto body = Body(c);
    if (!body) return;
    processor::SubscriptionChange change;
    if (body->contains("url") && !(*body)["url"].is_null()) {
        if (auto bad = CheckUrl((*body)["url"])) return BadRequest(c, *bad);
        change.url = (*body)["url"].get<std::string>();
    }
    if (body->contains("event_types") && !(*body)["event_types"].is_null()) {
        std::vector<std::string> types;
        if (auto bad = CheckTypes((*body)["event_types"], types)) return BadRequest(c, *bad);
        change.event_types = std::move(types);
    }
    if (body->contains("description") && !(*body)["description"].is_null()) {
        if (auto bad = CheckDescription((*body)["description"])) return BadRequest(c, *bad);
        change.description = (*body)["description"].get<std::string>();
    }
    if (body->contains("is_active") && !(*body)["is_active"].is_null()) {
        if (!(*body)["is_active"].is_boolean()) return BadRequest(c, "is_active: must be true or false");
        change.is_active = (*body)["is_active"].get<bool>();
    }
    auto s = webhooks_.Update(c.RequestCtx(), *id, change);
    if (!s) return Failed(c, "Update", s.error());
    Answer(c, 200, *s);
}

void WebhookHandler::Delete(http::Context& c) {
    auto id = PathUuid(c, "id");
    if (!id) return;
    auto done = webhooks_.Delete(c.RequestCtx(), *id);
    if (!done) return Failed(c, "Delete", done.error());
    c.Write(200, "{\"success\":true,\"data\":null,\"errors\":null}");
}

void WebhookHandler::RotateSecret(http::Context& c) {
    auto id = PathUuid(c, "id");
    if (!id) return;
    auto s = webhooks_.RotateSecret(c.RequestCtx(), *id);
    if (!s) return Failed(c, "RotateSecret", s.error());
    Answer(c, 200, *s);
}

void WebhookHandler::ListDeliveries(http::Context& c) {
    auto id = PathUuid(c, "id");
    if (!id) return;
    std::optional<std::string> status = c.QueryOpt("status");
    if (status && status->empty()) status.reset();
    if (status && *status != entities::delivery_status::kPending &&
        *status != entities::delivery_status::kSucceeded && *status != entities::delivery_status::kFailed)
        return BadRequest(c, "status: must be pending, succeeded or failed");
    int64_t page = 1, limit = 10;
    for (auto [name, out, most] :
         {std::tuple{"page", &page, int64_t{1} << 40}, std::tuple{"limit", &limit, int64_t{100}}}) {
        auto text = c.QueryOpt(name);
        if (!text || text->empty()) continue;
        int64_t v = 0;
        auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), v);
        if (ec != std::errc{} || end != text->data() + text->size() || v < 1 || v > most)
            return BadRequest(c, fmt::format("{}: must be an integer from 1 to {}", name, most));
        *out = v;
    }
    auto found = webhooks_.ListDeliveries(c.RequestCtx(), *id, status, page, limit);
    if (!found) return Failed(c, "ListDeliveries", found.error());
    std::string body = "{\"success\":true,\"data\":";
    json::Writer w(body);
    w.BeginObject();
    w.Field("deliveries", found->deliveries).Field("total_count", found->total_count);
    w.Field("page", found->page).Field("limit", found->limit).Field("total_pages", found->total_pages);
    w.EndObject();
    body += ",\"errors\":null}";
    c.Write(200, std::move(body));
}

void WebhookHandler::Redeliver(http::Context& c) {
    auto id = PathUuid(c, "id");
    if (!id) return;
    auto delivery = PathUuid(c, "delivery_id");
    if (!delivery) return;
    auto d = webhooks_.Redeliver(c.RequestCtx(), *id, *delivery);
    if (!d) return Failed(c, "Redeliver", d.error());
    Answer(c, 202, *d);
}

void WebhookHandler::SendTest(http::Context& c) {
    auto id = PathUuid(c, "id");
    if (!id) return;
    auto d = webhooks_.SendTest(c.RequestCtx(), *id);
    if (!d) return Failed(c, "SendTest", d.error());
    Answer(c, 202, *d);
}

}  // namespace pos::handler
