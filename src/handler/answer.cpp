/*
 * Turns an error or a result into the HTTP response and its log lines. The request checks PathID,
 * Check and BindFailed build an Invalid error and pass it to Fail, which picks the problem form or
 * the words of the operation's family; Done picks the success body by family alone, whatever the
 * API version. A failed check has already written the response, so the handler must return after
 * it.
 */
#include "handler/answer.hpp"

#include "constants/error_codes.hpp"
#include "handler/answer_families.hpp"
#include "http/problem.hpp"

namespace pos::handler {
namespace {

struct CheckCode {
    std::string_view number, code;
};
constexpr CheckCode kCheckCodes[] = {
    {constants::kCodeMissingInput, check_code::kMissing},
    {constants::kCodeStructRule, check_code::kRule},
    {constants::kCodeOutOfSet, check_code::kOption},
    {constants::kCodeMalformed, check_code::kMalformed},
};

}  // namespace

// The error carries both codes: a value out of its set gets kOption as its code and keeps the
// validator's number as the legacy one.
Error FromCheck(const validator::ValidationError& v) {
    std::string_view code = check_code::kRule;  // codes a validator names itself
    for (const auto& c : kCheckCodes)
        if (c.number == v.code) code = c.code;
    return errors::Invalid(v.message, code, v.field).WithLegacy(v.code);
}

std::string Answer::Method() const { return fmt::format("{}::{}", op_.handler, op_.method); }

// err may be null: callers pass nullptr where the text alone says what went wrong.
void Answer::LogError(const Error* err, std::string_view text) {
    ctx().log.Errorf(err, "{}::{} -> {}", op_.handler, op_.method, text);
}
void Answer::LogInfo(std::string_view text) {
    ctx().log.Infof("{}::{} -> {}", op_.handler, op_.method, text);
}

// The parameter name travels as the error's field, from which the printer family makes its title:
// "outlet_id" becomes "Invalid outlet ID".
std::optional<Uuid> Answer::PathID(std::string_view param, std::string_view message) {
    auto id = Uuid::Parse(c_.Param(param));
    if (!id)
        Fail(errors::Invalid(std::string(message), check_code::kIdentifier, std::string(param))
                 .WithLegacy(constants::kCodeMalformed),
             message);
    return id;
}

bool Answer::Check(const validator::Check& bad, std::string_view log_text) {
    if (!bad) return true;
    Fail(FromCheck(*bad), log_text);
    return false;
}

void Answer::BindFailed(const Error& err, std::optional<std::string_view> message) {
    // The operation's message would hide which limit was broken, so a column limit error keeps the
    // binder's text.
    const bool own_words = message && !err.Is(binding::kColumnLimitTag);
    // Logged here with the binder's own error, since the answer may carry other words. The empty
    // log text passed to Fail below keeps the failure from being logged twice.
    LogError(&err, "request binding failed");
    Fail(errors::Invalid(own_words ? std::string(*message) : err.Message(), check_code::kBody)
             .WithLegacy(constants::kCodeMissingInput),
         {});
}

// The one place an error becomes an answer.
void Answer::Fail(const Error& e, std::string_view log_text) {
    c_.error_kind = e.Kind();  // the metrics tell refusals from faults by it, in every version
    if (http::UsesProblems(c_.api_version)) return FailProblem(e, log_text);
    // There is no default case, so a new Family needs its own case here and in Done.
    switch (op_.family) {
        case Family::Envelope:
            return family::FailEnvelope(*this, e, log_text);
        case Family::Operation:
            return family::FailOperation(*this, e, log_text);
        case Family::Payload:
        case Family::PayloadListing:
            return family::FailPayload(*this, e, log_text);
        case Family::Auth:
            return family::FailAuth(*this, e, log_text);
        case Family::Printer:
            return family::FailPrinter(*this, e, log_text);
        case Family::Transformer:
            return family::FailTransformer(*this, e, log_text);
        case Family::Honest:
            return family::FailHonest(*this, e, log_text);
        case Family::Resource:
            return family::FailResource(*this, e, log_text);
    }
}

// The dated versions' column: one shape for every family, the status from the kind. Our own
// faults say no more than that; their causes are in the log.
void Answer::FailProblem(const Error& e, std::string_view log_text) {
    const ErrorKind kind = e.Kind();
    // A log text marks a request check. Without one, an Invalid error is not logged here, as
    // BindFailed has already done so; a Forbidden one is logged with the operation's failure line
    // if it has one.
    if (!log_text.empty())
        LogError(nullptr, log_text);
    else if (kind != ErrorKind::Invalid && !op_.failure.empty())
        LogError(&e, op_.failure);
    const bool ours = kind == ErrorKind::Internal || kind == ErrorKind::Unavailable;
    http::WriteProblem(c_, http::Problem(e, ours ? std::string("internal server error") : e.Message()), kind);
}

void Answer::Done(const OrderedJson& data) {
    if (!op_.success.empty()) LogInfo(op_.success);
    switch (op_.family) {
        case Family::Envelope:
            return family::DoneEnvelope(*this, data);
        case Family::Operation:
            return family::DoneOperation(*this, data);
        case Family::Payload:
        case Family::Auth:
            return family::DonePayload(*this, data);
        // The users list fails like Payload but succeeds in the envelope, so it parts from Payload
        // only here.
        case Family::PayloadListing:
            return family::DoneEnvelope(*this, data);
        case Family::Printer:
            return family::DonePrinter(*this, data);
        case Family::Transformer:
            return family::DoneTransformer(*this, data);
        case Family::Honest:
        case Family::Resource:
            return family::DoneHonest(*this, data);
    }
}

}  // namespace pos::handler
