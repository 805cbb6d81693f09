#include "handler/password_attempt.hpp"

#include "http/problem.hpp"

namespace pos::handler {

std::optional<processor::LoginThrottle::Attempt> BeginPasswordAttempt(Reply& r,
                                                                      processor::LoginThrottle* throttle,
                                                                      processor::GuessScope scope,
                                                                      std::string_view subject) {
    if (!throttle) return processor::LoginThrottle::Attempt{};
    http::Context& c = r.http();
    auto attempt = throttle->Begin(r.ctx(), scope, subject, c.request.ClientAddress());
    if (!attempt) {
        r.LogError(&attempt.error(), "failed to read failed attempts");
        if (http::ProblemAnswered(
                c, http::Problem(ErrorKind::Internal, {}, "The request could not be completed."),
                ErrorKind::Internal))
            return std::nullopt;
        r.ErrorBody(500, "error", "internal server error");
        return std::nullopt;
    }
    if (!attempt->Throttled()) return std::move(*attempt);
    c.SetHeader("Retry-After", std::to_string(attempt->RetryAfterInSecond()));
    constexpr std::string_view kMessage = "Too many failed attempts; try again later";
    if (!http::ProblemAnswered(
            c, http::Problem(ErrorKind::Throttled, "too_many_attempts", std::string(kMessage)),
            ErrorKind::Throttled))
        r.ErrorBody(429, "too_many_requests", std::string(kMessage));
    return std::nullopt;
}

}  // namespace pos::handler
