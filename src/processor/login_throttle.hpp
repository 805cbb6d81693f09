#pragma once
// Slows password guessing down: failed logins are counted per (e-mail, client address) and per
// client address, failed current-password checks per (user, client address), in the database so
// that every instance shares them. Past a limit within the window, attempts are refused before
// any password is compared, until the window that started with the first failure has passed.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/ctx.hpp"
#include "util/error.hpp"

namespace pos::metrics {
class TextWriter;
}
namespace pos::repository {
class LoginFailureRepository;
}

namespace pos::processor {

// Carried by the refusal of a wrong current password, so that the route counts it.
inline constexpr std::string_view kWrongPasswordTag = "wrong_password";

enum class GuessScope : uint8_t {
    Login,     // an e-mail and password; also counted for the address
    Password,  // a user's current password, checked before it is changed
};

// Counts of the windows still open for an attempt's pair and its address.
struct FailureWindows {
    int64_t pair = 0;  // failures of the pair in its window (0: none open)
    int64_t pair_retry_in_second = 0;
    int64_t address = 0;
    int64_t address_retry_in_second = 0;
};

struct ThrottleLimits {
    int64_t failures_per_account = 5;
    int64_t failures_per_address = 300;
    std::chrono::seconds window{900};
};

class LoginThrottle {
public:
    LoginThrottle(repository::LoginFailureRepository& repo, ThrottleLimits limits)
        : repo_(repo), limits_(limits) {}

    // One attempt at a password, from its check to its outcome. A default one counts nothing.
    class Attempt {
    public:
        // Whether the attempt may go on; when not, the seconds until it may be tried again.
        bool Throttled() const { return retry_after_ > 0; }
        int64_t RetryAfterInSecond() const { return retry_after_; }
        // Count the failure (the password was wrong); never fails the request.
        void Failed(const Ctx& ctx);
        // Clear the pair's window (one statement, only when it had failures).
        void Succeeded(const Ctx& ctx);

    private:
        friend class LoginThrottle;
        LoginThrottle* throttle_ = nullptr;
        GuessScope scope_ = GuessScope::Login;
        std::string subject_;
        std::string address_;
        int64_t retry_after_ = 0;
        bool pair_open_ = false;
    };

    // Looks the pair and the address up (one statement). A throttled attempt is logged and
    // counted here; its password must not be compared.
    Result<Attempt> Begin(const Ctx& ctx, GuessScope scope, std::string_view subject,
                          std::string_view address);

    // pos_auth_throttled_total and pos_auth_failures_total.
    void WriteMetrics(metrics::TextWriter& w) const;

private:
    repository::LoginFailureRepository& repo_;
    ThrottleLimits limits_;
    std::atomic<uint64_t> throttled_[2] = {};
    std::atomic<uint64_t> failed_[2] = {};
};

}  // namespace pos::processor
