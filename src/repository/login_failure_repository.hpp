#pragma once
// The failed-attempt windows of the login throttle, in login_failures.
#include "db/pool.hpp"
#include "processor/login_throttle.hpp"

namespace pos::repository {

class LoginFailureRepository {
public:
    explicit LoginFailureRepository(db::Pool& db) : db_(db) {}
    // One statement: the open windows of (scope, subject, address) and of the address.
    Result<processor::FailureWindows> Windows(processor::GuessScope scope, std::string_view subject,
                                              std::string_view address, std::chrono::seconds window);
    // One pipeline: counts a failure for the pair (and, for logins, the address), and deletes a
    // few windows long past.
    Status Failed(processor::GuessScope scope, std::string_view subject, std::string_view address,
                  std::chrono::seconds window);
    Status Clear(processor::GuessScope scope, std::string_view subject, std::string_view address);

private:
    db::Pool& db_;
};

}  // namespace pos::repository
