#pragma once
// RFC 9457 problem details: the one error shape of the dated versions that use it (see
// api_version.hpp). Every refusal, whoever makes it, is written here.
#include <string>
#include <string_view>
#include <vector>

#include "http/context.hpp"
#include "util/error.hpp"

namespace pos::http {

inline constexpr std::string_view kProblemContentType = "application/problem+json";

// The status a kind of error is answered with.
constexpr int StatusOf(ErrorKind k) {
    switch (k) {
        case ErrorKind::Invalid:
            return 400;
        case ErrorKind::NotFound:
            return 404;
        case ErrorKind::Conflict:
            return 409;
        case ErrorKind::Refused:
            return 422;
        case ErrorKind::Unauthenticated:
            return 401;
        case ErrorKind::Forbidden:
            return 403;
        case ErrorKind::Throttled:
            return 429;
        case ErrorKind::Unavailable:
            return 503;
        case ErrorKind::Internal:
            break;
    }
    return 500;
}

// One input field that failed, for `errors`.
struct FieldError {
    std::string field;
    std::string message;
};

struct Problem {
    int status = 500;
    std::string_view code;  // stable snake_case, names the problem (its `type` is made from it)
    std::string detail;     // for the client: no internal names, no database text
    std::vector<FieldError> errors;

    Problem(int status_, std::string_view code_, std::string detail_, std::vector<FieldError> errors_ = {})
        : status(status_), code(code_), detail(std::move(detail_)), errors(std::move(errors_)) {}
    Problem(ErrorKind kind, std::string_view code_, std::string detail_, std::vector<FieldError> errors_ = {})
        : Problem(StatusOf(kind), code_.empty() ? DefaultCode(kind) : code_, std::move(detail_),
                  std::move(errors_)) {}
    // An error's kind, code and field, with the client's wording; an input error with a field
    // names it in `errors`.
    Problem(const Error& e, std::string detail_);
};

// "urn:pos:problem:<code>"
std::string ProblemType(std::string_view code);
// The body: type, title, status, detail, code, request_id, then errors when there are any.
std::string ProblemBody(const Problem& p, std::string_view request_id);

// Writes the problem as the answer (status, Content-Type, body), with the request's debug-id as
// request_id. Records the kind for the metrics when `kind` is given. Does not stop the chain.
void WriteProblem(Context& c, const Problem& p);
void WriteProblem(Context& c, const Problem& p, ErrorKind kind);
// The same and Abort().
void AbortWithProblem(Context& c, const Problem& p, ErrorKind kind);
// For code that keeps its original answer under the original version: writes the problem and
// returns true when the request's version answers problems; otherwise only records the kind.
bool ProblemAnswered(Context& c, const Problem& p, ErrorKind kind);

}  // namespace pos::http
