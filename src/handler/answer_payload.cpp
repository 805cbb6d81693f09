#include "constants/error_codes.hpp"
#include "handler/answer_families.hpp"
#include "http/legacy_body.hpp"

namespace pos::handler::family {
namespace {

void WritePayloadError(Answer& a, int status, std::string_view error, std::string_view message,
                       const Json& details) {
    a.http().Write(status, http::PayloadFailure(error, message, details, status));
}

bool IsCheck(const Error& e) { return e.Kind() == ErrorKind::Invalid && !e.Legacy().empty(); }

// A request check's details: the entity the operation names and the check's numeric code.
Json CheckDetails(Answer& a, const Error& e) {
    return Json{{"entity", std::string(a.op().entity)}, {"error_code", std::string(e.Legacy())}};
}

// A request check is logged with its own line (the binder has logged its own), anything else
// with the operation's failure line and the error.
void LogFailure(Answer& a, const Error& e, std::string_view log_text) {
    if (!log_text.empty()) return a.LogError(nullptr, log_text);
    if (!IsCheck(e)) a.LogError(&e, a.op().failure);
}

}  // namespace

// Users. A request check: its message as the error, the status of its numeric code. What the
// caller's role does not allow: the role guard's 403, the reason only in the log. Anything
// else: 500 with the error's text as the error.
void FailPayload(Answer& a, const Error& e, std::string_view log_text) {
    LogFailure(a, e, log_text);
    if (IsCheck(e)) {
        const int status = constants::HttpErrorMap(e.Legacy()).value_or(400);
        return WritePayloadError(a, status, e.Message(), "", CheckDetails(a, e));
    }
    if (e.Kind() == ErrorKind::Forbidden) {
        return WritePayloadError(a, 403, "auth_error", "Insufficient permissions",
                                 Json{{"entity", "auth_handler"}});
    }
    WritePayloadError(a, 500, e.Message(), "", nullptr);
}

// Authentication. A request check: 400 "validation_error"; anything else, whatever its kind,
// 401 "error" with the error's text as the message.
void FailAuth(Answer& a, const Error& e, std::string_view log_text) {
    LogFailure(a, e, log_text);
    if (IsCheck(e)) return WritePayloadError(a, 400, "validation_error", e.Message(), CheckDetails(a, e));
    WritePayloadError(a, 401, "error", e.Message(), nullptr);
}

// The record itself (or {"message"}), with the operation's status.
void DonePayload(Answer& a, const OrderedJson& data) {
    std::string body;
    json::DumpTo(body, data);
    a.http().Write(a.op().success_status, std::move(body));
}

}  // namespace pos::handler::family
