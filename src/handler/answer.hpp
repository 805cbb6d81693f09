#pragma once
// The one way a handler answers. A handler checks its input through an Answer (each failed check
// becomes an Error of kind Invalid), calls the processor and hands the result to the Answer.
// Which status and body an error gets is decided in one place, answer.cpp, from the error's kind
// and code and the operation's route family; the slices never pick a status.
#include <optional>
#include <string>
#include <string_view>

#include "http/context.hpp"
#include "util/binding.hpp"
#include "util/error.hpp"
#include "util/json.hpp"
#include "util/parse.hpp"
#include "util/uuid.hpp"
#include "validator/validation.hpp"

namespace pos::handler {

// How a family of routes words its answers under the default API version. Each family's words
// are one function pair in answer_families.hpp, which answer.cpp dispatches to.
enum class Family : uint8_t {
    // {"success","data","errors":[{"code","entity","cause"}]}: a request check's numeric code
    // (400), the operation's own code for anything else (500).
    Envelope,
    // The envelope whose error entity is the operation itself ("OrderHandler::CreateOrder").
    Operation,
    // {"error","message","details","code"} with the status as the code; records bare (users).
    Payload,
    // The payload's failures, the envelope's success (the users list).
    PayloadListing,
    // The payload with every failure of the operation itself a 401 (authentication).
    Auth,
    // {"message","data"} / {"error","message"} with code 0 (printer settings).
    Printer,
    // {"data","message","success"} / {"error","message","success"} (files).
    Transformer,
    // The envelope with honest statuses in every version (webhooks).
    Honest,
    // The envelope with the status of the error's kind (http::StatusOf: 400, 403, 404, 409, 422),
    // its code and the operation's entity; our own faults 500 "internal_error". For resources
    // with no older answers to keep (processor::Crud's slices).
    Resource,
};

// The codes the request checks give their errors. Their numeric codes under the default version
// travel as the errors' Legacy().
namespace check_code {
inline constexpr std::string_view kBody = "invalid_body";              // the body did not bind
inline constexpr std::string_view kMissing = "missing_input";          // a required value
inline constexpr std::string_view kRule = "invalid_field";             // a field rule failed
inline constexpr std::string_view kOption = "invalid_option";          // a value outside its set
inline constexpr std::string_view kMalformed = "malformed_value";      // an unreadable value
inline constexpr std::string_view kIdentifier = "invalid_identifier";  // a path id
}  // namespace check_code

// A validator's refusal as an error of kind Invalid, its code kept as the legacy one.
Error FromCheck(const validator::ValidationError& v);

// `page` and `limit` from the query string into a list request; an unreadable one keeps its
// default.
template <class Q>
void ReadPage(const http::Context& c, Q& q) {
    if (auto v = util::ParseInt(c.Query("page"))) q.page = *v;
    if (auto v = util::ParseInt(c.Query("limit"))) q.limit = *v;
}

// One operation: its names for the log, and the default version's words for its failures.
struct Op {
    std::string_view handler;  // "PaymentMethodHandler"
    std::string_view method;   // "CreatePaymentMethod"
    Family family = Family::Envelope;
    std::string_view code;                 // the code of its own (not request-check) failures
    std::string_view entity;               // their entity
    std::string_view failure;              // the log line of those failures
    std::string_view success = "Success";  // the log line of a success; empty: none
    int success_status = 200;
    // The body's own words, in the families whose answers carry a message (files): on success,
    // and on the operation's own failures.
    std::string_view done_message = {};
    std::string_view fail_message = {};
};

class Answer {
public:
    Answer(http::Context& c, const Op& op) : c_(c), op_(op) {}

    http::Context& http() { return c_; }
    const Ctx& ctx() { return c_.RequestCtx(); }
    const Op& op() const { return op_; }
    // "<Handler>::<Method>"
    std::string Method() const;

    // --- request checks: each answers its own failure, then the handler returns ---

    // The body bound to T; on failure the binder's message, or `message` where the operation
    // words it itself (unless a value was beyond its column, which keeps the binder's words).
    template <class T>
    std::optional<T> Bind(std::optional<std::string_view> message = std::nullopt) {
        auto req = binding::Bind<T>(c_.request.body);
        if (req) return std::move(*req);
        BindFailed(req.error(), message);
        return std::nullopt;
    }
    // A path identifier; on failure `message`.
    std::optional<Uuid> PathID(std::string_view param, std::string_view message);
    // True when the validator passed.
    bool Check(const validator::Check& bad, std::string_view log_text = "request validation failed");

    // --- the outcome ---

    // The record as the success body, or the error.
    template <class T>
    void operator()(const Result<T>& result) {
        if (!result) return Fail(result.error());
        Done(json::RawOf(*result));
    }
    // `data` as the success body, or the error.
    void operator()(const Status& result, const OrderedJson& data) {
        if (!result) return Fail(result.error());
        Done(data);
    }
    // A failure of the operation itself (logged with the operation's failure line), or of a
    // request check (logged with `log_text`).
    void Fail(const Error& e, std::string_view log_text = {});
    // A success with `data` (logged with the operation's success line).
    void Done(const OrderedJson& data);

    void LogError(const Error* err, std::string_view text);
    void LogInfo(std::string_view text);

private:
    void BindFailed(const Error& err, std::optional<std::string_view> message);
    void FailProblem(const Error& e, std::string_view log_text);

    http::Context& c_;
    const Op& op_;
};

}  // namespace pos::handler
