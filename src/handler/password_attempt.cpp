/*
 * Lets a password attempt go ahead or answers the request in its place. An empty result means a
 * reply was already given, so the caller must stop; otherwise it receives the attempt begun for
 * the scope, subject and client address.
 */
#include "handler/password_attempt.hpp"

#include "http/legacy_body.hpp"
#include "http/problem.hpp"

namespace pos::handler {

std::optional<processor::LoginThrottle::Attempt> BeginPasswordAttempt(Answer& a,
                                                                      processor::LoginThrottle* throttle,
                                                                      processor::GuessScope scope,
                                                                      std::string_view subject) {
    // Without a throttle, a default attempt lets the caller carry on.
    if (!throttle) return processor::LoginThrottle::Attempt{};
    http::Context& c = a.http();
    auto attempt = throttle->Begin(a.ctx(), scope, subject, c.request.ClientAddress());
    // If past failures cannot be read, the attempt is refused, not let through.
    if (!attempt) {
        a.LogError(&attempt.error(), "failed to read failed attempts");
        if (!http::ProblemAnswered(
                c, http::Problem(ErrorKind::Internal, {}, "The request could not be completed."),
                ErrorKind::Internal))
            c.Write(500, http::PayloadFailure("error", "internal server error", nullptr, 500));
        return std::nullopt;
    }
    if (!attempt->Throttled()) return std::move(*attempt);
    // Set before either form of reply below is written, so both carry it.
    c.SetHeader("Retry-After", std::to_string(attempt->RetryAfterInSecond()));
    constexpr std::string_view kMessage = "Too many failed attempts; try again later";
    // The older body is written just when ProblemAnswered reports that it did not reply.
    if (!http::ProblemAnswered(
            c, http::Problem(ErrorKind::Throttled, "too_many_attempts", std::string(kMessage)),
            ErrorKind::Throttled))
        c.Write(429, http::PayloadFailure("too_many_requests", kMessage, nullptr, 429));
    return std::nullopt;
}

}  // namespace pos::handler
