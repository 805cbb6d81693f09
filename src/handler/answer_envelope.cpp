#include "handler/answer_families.hpp"
#include "http/legacy_body.hpp"

namespace pos::handler::family {

// The envelope with one error; its status from the code table (400 for the request checks'
// numeric codes, 500 for everything else).
void WriteEnvelopeError(Answer& a, std::string_view code, std::string_view entity, const std::string& cause) {
    a.http().Write(http::EnvelopeStatus(code), http::EnvelopeFailure(code, entity, cause));
}

// The success envelope around `data`, written without copying the payload into a tree first.
void WriteEnvelopeData(Answer& a, const OrderedJson& data) {
    std::string body;
    if (data.is_binary()) body.reserve(data.get_binary().size() + 48);
    body += "{\"success\":true,\"data\":";
    json::DumpTo(body, data);
    body += ",\"errors\":null}";
    a.http().Write(a.op().success_status, std::move(body));
}

// A request check names its numeric code as the legacy one, whatever its kind under the dated
// versions (another organization's id in the path is a check here, a missing record there).
void FailEnvelope(Answer& a, const Error& e, std::string_view log_text) {
    const Op& op = a.op();
    if (!e.Legacy().empty()) {
        if (!log_text.empty()) a.LogError(nullptr, log_text);
        return WriteEnvelopeError(a, e.Legacy(), "request", e.Message());
    }
    const Error logged(fmt::format("{}: {}: {}", op.code, op.entity, e.Message()));
    a.LogError(&logged, op.failure);
    WriteEnvelopeError(a, op.code, op.entity, e.Message());
}

void DoneEnvelope(Answer& a, const OrderedJson& data) { WriteEnvelopeData(a, data); }

}  // namespace pos::handler::family
