#include "handler/answer_families.hpp"
#include "http/legacy_body.hpp"
#include "http/problem.hpp"

namespace pos::handler::family {
namespace {

constexpr std::string_view kEntity = "webhook";

// A failure's status and body code. Only errors the routes' own code typed get a status of their
// own: an outage or a taken key from the data layer is our fault here and answers 500.
struct Honest {
    int status;
    std::string_view code;
};
constexpr struct {
    std::string_view code;
    Honest answer;
} kByCode[] = {
    {"webhook_not_found", {404, "not_found"}},
    {"delivery_pending", {409, "delivery_pending"}},
    {"webhooks_unavailable", {503, "webhooks_unavailable"}},
};

std::optional<Honest> HonestOf(const Error& e) {
    if (e.Kind() == ErrorKind::Invalid) return Honest{400, "invalid_request"};
    if (e.Kind() == ErrorKind::Forbidden) return Honest{403, "forbidden"};
    for (const auto& [code, answer] : kByCode)
        if (e.Code() == code) return answer;
    return std::nullopt;
}

// Our own fault: logged with its cause, answered without it.
void WriteInternal(Answer& a, const Error& e, std::string_view entity) {
    a.LogError(&e, "request failed");
    a.http().Write(500, http::EnvelopeFailure("internal_error", entity, "internal server error"));
}

}  // namespace

// The same words in every API version: the routes were born with these statuses.
void FailHonest(Answer& a, const Error& e, std::string_view) {
    if (auto h = HonestOf(e))
        return a.http().Write(h->status, http::EnvelopeFailure(h->code, kEntity, e.Message()));
    WriteInternal(a, e, kEntity);
}

void DoneHonest(Answer& a, const OrderedJson& data) { WriteEnvelopeData(a, data); }

// Every typed refusal by its kind; what is left is ours, its cause in the log only.
void FailResource(Answer& a, const Error& e, std::string_view log_text) {
    const ErrorKind kind = e.Kind();
    if (kind == ErrorKind::Internal || kind == ErrorKind::Unavailable)
        return WriteInternal(a, e, a.op().entity);
    if (!log_text.empty()) a.LogError(nullptr, log_text);
    a.http().Write(http::StatusOf(kind), http::EnvelopeFailure(e.Code(), a.op().entity, e.Message()));
}

}  // namespace pos::handler::family
