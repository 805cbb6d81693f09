/*
 * Turns a refusal into an RFC 9457 body and puts it on the Context. The other writers go through
 * the two-argument WriteProblem, which takes the request id from the Context's values, so the
 * correlation id must be stored before it runs. ProblemAnswered decides by API version; when it
 * returns false the response is untouched and the caller writes its own answer.
 */
#include "http/problem.hpp"

#include "util/json.hpp"

namespace pos::http {

Problem::Problem(const Error& e, std::string detail_) : Problem(e.Kind(), e.Code(), std::move(detail_)) {
    // Reads the member `detail`, because `detail_` was already moved into the delegated
    // constructor.
    if (e.Kind() == ErrorKind::Invalid && !e.Field().empty()) errors.push_back({e.Field(), detail});
}

std::string ProblemType(std::string_view code) {
    std::string out = "urn:pos:problem:";
    out += code;
    return out;
}

std::string ProblemBody(const Problem& p, std::string_view request_id) {
    std::string body;
    body.reserve(160 + p.detail.size() + request_id.size());
    json::Writer w(body);
    w.BeginObject();
    w.Field("type", ProblemType(p.code));
    std::string_view title = StatusText(p.status);
    // StatusText is empty for a code it does not know: 431 gets its own phrase, others "Error".
    if (title.empty()) title = p.status == 431 ? "Request Header Fields Too Large" : "Error";
    w.Field("title", title);
    w.Field("status", p.status);
    w.Field("detail", p.detail);
    w.Field("code", p.code);
    w.Field("request_id", request_id);
    if (!p.errors.empty()) {
        w.Key("errors");
        w.BeginArray();
        for (const auto& f : p.errors) {
            w.BeginObject();
            w.Field("field", f.field);
            w.Field("message", f.message);
            w.EndObject();
        }
        w.EndArray();
    }
    w.EndObject();
    return body;
}

void WriteProblem(Context& c, const Problem& p) {
    c.SetHeader("Content-Type", std::string(kProblemContentType));
    c.Write(p.status, ProblemBody(p, c.values.GetOr(keys::CorrelationID)));
}

void WriteProblem(Context& c, const Problem& p, ErrorKind kind) {
    c.error_kind = kind;
    WriteProblem(c, p);
}

void AbortWithProblem(Context& c, const Problem& p, ErrorKind kind) {
    WriteProblem(c, p, kind);
    c.Abort();
}

bool ProblemAnswered(Context& c, const Problem& p, ErrorKind kind) {
    // Recorded before the version check, so the kind is kept whichever answer is written.
    c.error_kind = kind;
    if (!UsesProblems(c.api_version)) return false;
    WriteProblem(c, p);
    return true;
}

}  // namespace pos::http
