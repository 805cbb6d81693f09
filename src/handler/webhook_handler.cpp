/*
 * Answers the admin-only HTTP endpoints for webhook subscriptions and their deliveries. Mount
 * binds one WebhookHandler to the routes, on the processor lent by the Wire or on one it builds. A
 * request passes RequireAdmin, then its handler makes an Answer, checks the path ids before the
 * body or query, and hands typed values to the processor, whose result or error the Answer turns
 * into the response. The first bad input ends the request before the processor is called, so it
 * changes nothing. The handler object keeps no per-request state.
 */
#include "handler/webhook_handler.hpp"

#include "contract/page.hpp"
#include "entities/order_event.hpp"
#include "handler/answer.hpp"
#include "repository/webhook_repository.hpp"
#include "webhook/sender.hpp"

namespace pos::handler {
namespace {

using entities::WebhookDelivery;

// Counted in bytes, not characters: 500 two-byte letters already fill it. CheckDescription's
// message spells the number out, so change both together.
constexpr size_t kMaxDescription = 1000;
constexpr std::string_view kHandler = "WebhookHandler";

// Every failure is answered with its own status (answer_honest.cpp); successes are not logged.
constexpr Op Honest(std::string_view method, int status = 200) {
    return Op{kHandler, method, Family::Honest, {}, {}, {}, {}, status};
}
constexpr Op kGuard = Honest("RequireAdmin");
constexpr Op kCreate = Honest("Create", 201);
constexpr Op kList = Honest("List");
constexpr Op kGet = Honest("Get");
constexpr Op kUpdate = Honest("Update");
constexpr Op kDelete = Honest("Delete");
constexpr Op kRotate = Honest("RotateSecret");
constexpr Op kDeliveries = Honest("ListDeliveries");
constexpr Op kRedeliver = Honest("Redeliver", 202);
constexpr Op kTest = Honest("SendTest", 202);

// A bad input, named by its field ("url: is required").
void BadRequest(Answer& a, std::string_view field, std::string cause) {
    a.Fail(errors::Invalid(std::move(cause), check_code::kRule, std::string(field)));
}
// Takes the field from the text before the first colon: "url: is required" gives the field "url",
// and a cause without a colon gives an empty field. A message passed here must therefore start
// with the input's name. The field is copied out before cause is moved from.
void BadRequest(Answer& a, std::string cause) {
    const auto colon = cause.find(':');
    const std::string field = cause.substr(0, colon == std::string::npos ? 0 : colon);
    a.Fail(errors::Invalid(std::move(cause), check_code::kRule, field));
}

// On failure the 400 is already answered, so the caller only has to return. param is both the
// route's placeholder and the reported field, as in "delivery_id: must be a UUID".
std::optional<Uuid> PathUuid(Answer& a, std::string_view param) {
    auto id = Uuid::Parse(a.http().Param(param));
    if (!id) BadRequest(a, param, fmt::format("{}: must be a UUID", param));
    return id;
}

std::optional<Json> Body(Answer& a) {
    // With exceptions turned off, malformed JSON comes back as a discarded value instead of
    // throwing. Valid JSON that is not an object, such as [] or 5, is refused too, so callers can
    // look up keys without checking the type again.
    auto body = Json::parse(a.http().request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        a.Fail(errors::Invalid("body: must be a JSON object", check_code::kBody));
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

// Appends to out while checking, so on failure out holds the types before the bad one; both
// callers drop it by returning. Order and duplicates are kept.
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
    // JSON can write a NUL as an escape, so the parsed string may hold one although the body text
    // shows none.
    if (v.get<std::string>().find('\0') != std::string::npos) return "description: must not contain NUL";
    return std::nullopt;
}

}  // namespace

bool KnownEventType(std::string_view type) {
    namespace t = entities::order_event_type;
    namespace w = entities::webhook_event_type;
    // Compared byte for byte, so case matters. An event type missing from this list is refused by
    // CheckTypes, in Create and Update alike.
    for (std::string_view known : {t::kOrderCreated, t::kItemsAdded, t::kOrderUpdated, t::kCustomerSet,
                                   t::kPaymentCreated, t::kPaymentRefunded, t::kOrderVoided,
                                   t::kOrderRefunded, t::kInventoryOversold, w::kLowStock, w::kTest, w::kAll})
        if (type == known) return true;
    return false;
}

void WebhookHandler::Mount(app::Wire& w) {
    auto* webhooks = w.Shared<processor::WebhookProcessor>();
    if (!webhooks) {
        // No app lent its own (the route table's tests): no worker to wake either.
        auto& repo = w.Own<repository::WebhookRepository>(w.db);
        auto& box = w.Own<webhook::SecretBox>(w.config.webhooks.SecretKey);
        webhooks = &w.Own<processor::WebhookProcessor>(repo, box, nullptr);
    }
    // The routes keep this pointer after Mount returns, so the handler is made through w and not
    // on the stack.
    auto* h = &w.Own<WebhookHandler>(*webhooks);
    w.Routes([h](http::Routes& r) {
        using http::Op;
        // Op here is http::Op, pairing h with a method, not the Op of the constants above. The
        // name webhooks now means the route group and hides the processor pointer outside the
        // lambda.
        auto webhooks = r.authed.Group("/webhooks", {&WebhookHandler::RequireAdmin});
        webhooks.POST("", Op(h, &WebhookHandler::Create));
        webhooks.GET("", Op(h, &WebhookHandler::List));
        webhooks.GET("/:id", Op(h, &WebhookHandler::Get));
        webhooks.PUT("/:id", Op(h, &WebhookHandler::Update));
        webhooks.DELETE("/:id", Op(h, &WebhookHandler::Delete));
        webhooks.POST("/:id/rotate-secret", Op(h, &WebhookHandler::RotateSecret));
        webhooks.GET("/:id/deliveries", Op(h, &WebhookHandler::ListDeliveries));
        webhooks.POST("/:id/deliveries/:delivery_id/redeliver", Op(h, &WebhookHandler::Redeliver));
        webhooks.POST("/:id/test", Op(h, &WebhookHandler::SendTest));
    });
}

// Relies on the role that RequireAuth puts into c.values: when it is unset, GetOr gives an empty
// text and the request is refused. The match is exact, so "superadmin" is refused as well.
void WebhookHandler::RequireAdmin(http::Context& c) {
    if (c.values.GetOr(http::keys::UserRole) == "admin") return c.Next();
    Answer(c, kGuard).Fail(errors::Forbidden("only an admin may manage webhooks", "forbidden"));
    // Without this the loop in Context::Next would go on to the handler although the refusal is
    // already written.
    c.Abort();
}

// Checks url, then event_types, then description, and reports only the first problem: {} gets
// "url: is required".
void WebhookHandler::Create(http::Context& c) {
    Answer a(c, kCreate);
    auto body = Body(a);
    if (!body) return;
    processor::CreateSubscription req;
    // Presence is tested first because operator[] would insert a null for a missing key. A null
    // url counts as present and gets "url: must be a string".
    if (!body->contains("url")) return BadRequest(a, "url: is required");
    if (auto bad = CheckUrl((*body)["url"])) return BadRequest(a, *bad);
    req.url = (*body)["url"].get<std::string>();
    if (!body->contains("event_types")) return BadRequest(a, "event_types: is required");
    if (auto bad = CheckTypes((*body)["event_types"], req.event_types)) return BadRequest(a, *bad);
    // A null description is treated like an absent one.
    if (body->contains("description") && !(*body)["description"].is_null()) {
        if (auto bad = CheckDescription((*body)["description"])) return BadRequest(a, *bad);
        req.description = (*body)["description"].get<std::string>();
    }
    a(webhooks_.Create(a.ctx(), req));
}

void WebhookHandler::List(http::Context& c) {
    Answer a(c, kList);
    a(webhooks_.List(a.ctx()));
}

void WebhookHandler::Get(http::Context& c) {
    Answer a(c, kGet);
    auto id = PathUuid(a, "id");
    if (!id) return;
    a(webhooks_.Get(a.ctx(), *id));
}

// Makes a partial change although the route is PUT: a field that is absent or null is not assigned
// in change, so {"is_active": false} sets just that one. Null therefore does not clear a
// description, while an empty string passes the check and is handed on. Every given field is
// checked before the single call to the processor.
void WebhookHandler::Update(http::Context& c) {
    Answer a(c, kUpdate);
    auto id = PathUuid(a, "id");
    if (!id) return;
    auto body = Body(a);
    if (!body) return;
    processor::SubscriptionChange change;
    if (body->contains("url") && !(*body)["url"].is_null()) {
        if (auto bad = CheckUrl((*body)["url"])) return BadRequest(a, *bad);
        change.url = (*body)["url"].get<std::string>();
    }
    if (body->contains("event_types") && !(*body)["event_types"].is_null()) {
        std::vector<std::string> types;
        if (auto bad = CheckTypes((*body)["event_types"], types)) return BadRequest(a, *bad);
        change.event_types = std::move(types);
    }
    if (body->contains("description") && !(*body)["description"].is_null()) {
        if (auto bad = CheckDescription((*body)["description"])) return BadRequest(a, *bad);
        change.description = (*body)["description"].get<std::string>();
    }
    if (body->contains("is_active") && !(*body)["is_active"].is_null()) {
        if (!(*body)["is_active"].is_boolean()) return BadRequest(a, "is_active: must be true or false");
        change.is_active = (*body)["is_active"].get<bool>();
    }
    a(webhooks_.Update(a.ctx(), *id, change));
}

void WebhookHandler::Delete(http::Context& c) {
    Answer a(c, kDelete);
    auto id = PathUuid(a, "id");
    if (!id) return;
    a(webhooks_.Delete(a.ctx(), *id), nullptr);
}

void WebhookHandler::RotateSecret(http::Context& c) {
    Answer a(c, kRotate);
    auto id = PathUuid(a, "id");
    if (!id) return;
    a(webhooks_.RotateSecret(a.ctx(), *id));
}

void WebhookHandler::ListDeliveries(http::Context& c) {
    Answer a(c, kDeliveries);
    auto id = PathUuid(a, "id");
    if (!id) return;
    std::optional<std::string> status = c.QueryOpt("status");
    // "?status=" means no filter, the same as leaving the parameter out.
    if (status && status->empty()) status.reset();
    if (status && *status != entities::delivery_status::kPending &&
        *status != entities::delivery_status::kSucceeded && *status != entities::delivery_status::kFailed)
        return BadRequest(a, "status: must be pending, succeeded or failed");
    int64_t page = 1, limit = 10;
    // The tuples are copies, but out points at page or limit, so the parsed value reaches the
    // locals; an absent or empty parameter keeps its default. At both upper bounds page times
    // limit is 100 * 2^40, about 1.1e14, which fits easily in int64_t.
    for (auto [name, out, most] :
         {std::tuple{"page", &page, int64_t{1} << 40}, std::tuple{"limit", &limit, int64_t{100}}}) {
        auto text = c.QueryOpt(name);
        if (!text || text->empty()) continue;
        int64_t v = 0;
        auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), v);
        // from_chars stops at the first character it cannot use, so "10x" leaves end before the x
        // and is refused; a number too large for int64_t is caught by ec. "0" and "-1" parse but
        // fall below 1.
        if (ec != std::errc{} || end != text->data() + text->size() || v < 1 || v > most)
            return BadRequest(a, fmt::format("{}: must be an integer from 1 to {}", name, most));
        *out = v;
    }
    auto found = webhooks_.ListDeliveries(a.ctx(), *id, status, page, limit);
    // The error is answered separately because a success is rebuilt as a contract page instead of
    // being passed whole to the Answer.
    if (!found) return a.Fail(found.error());
    // An empty list has no pages.
    a.Done(json::RawOf(contract::Page<WebhookDelivery, "deliveries">{
        std::move(found->deliveries), found->total_count, found->page, found->limit}));
}

void WebhookHandler::Redeliver(http::Context& c) {
    Answer a(c, kRedeliver);
    auto id = PathUuid(a, "id");
    if (!id) return;
    // The subscription id is checked first, so when both are malformed only "id" is reported.
    auto delivery = PathUuid(a, "delivery_id");
    if (!delivery) return;
    a(webhooks_.Redeliver(a.ctx(), *id, *delivery));
}

void WebhookHandler::SendTest(http::Context& c) {
    Answer a(c, kTest);
    auto id = PathUuid(a, "id");
    if (!id) return;
    a(webhooks_.SendTest(a.ctx(), *id));
}

}  // namespace pos::handler
