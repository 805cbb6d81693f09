#pragma once
// The throttle's side of a route that checks a password: before the check, refuse an attempt
// the throttle holds back; after it, report how it went.
#include <optional>
#include <string_view>

#include "handler/answer.hpp"
#include "processor/login_throttle.hpp"

namespace pos::handler {

// The attempt to report, or nullopt after answering: 429 with Retry-After when throttled (the
// authentication family's shape, or a problem where the version has them), 500 when the counts
// could not be read. Without a throttle every attempt goes on and nothing is counted.
std::optional<processor::LoginThrottle::Attempt> BeginPasswordAttempt(Answer& a,
                                                                      processor::LoginThrottle* throttle,
                                                                      processor::GuessScope scope,
                                                                      std::string_view subject);

}  // namespace pos::handler
