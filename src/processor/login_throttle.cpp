/*
 * Decides whether a password attempt may go on, then records how it ended. Begin reads the open
 * failure windows and returns an Attempt holding the wait, if any; the caller compares the
 * password only when it is not throttled, then calls Failed or Succeeded on that Attempt. Failures
 * live in the repository, while the metric counters are atomics in this object. An Attempt points
 * back to its LoginThrottle and must not outlive it.
 */
#include "processor/login_throttle.hpp"

#include <algorithm>

#include "metrics/exposition.hpp"
#include "repository/login_failure_repository.hpp"

namespace pos::processor {
namespace {

constexpr std::string_view ScopeLabel(GuessScope s) { return s == GuessScope::Login ? "login" : "password"; }
// Slot of the scope in throttled_ and failed_; updates and WriteMetrics must agree on it.
size_t Index(GuessScope s) { return s == GuessScope::Login ? 0 : 1; }

}  // namespace

Result<LoginThrottle::Attempt> LoginThrottle::Begin(const Ctx& ctx, GuessScope scope,
                                                    std::string_view subject, std::string_view address) {
    auto open = repo_.Windows(scope, subject, address, limits_.window);
    if (!open) return std::unexpected(Error::Wrap("failed to read login failures", open.error()));
    Attempt a;
    a.throttle_ = this;
    a.scope_ = scope;
    a.subject_ = subject;
    a.address_ = address;
    a.pair_open_ = open->pair > 0;
    // With the default limit of 5, five failures in the open window are enough, so the sixth
    // attempt is refused.
    if (open->pair >= limits_.failures_per_account) a.retry_after_ = open->pair_retry_in_second;
    // The longer wait wins: 120 s for the pair and 600 s for the address give 600.
    if (scope == GuessScope::Login && open->address >= limits_.failures_per_address)
        a.retry_after_ = std::max(a.retry_after_, open->address_retry_in_second);
    if (a.Throttled()) {
        // Relaxed order is enough, as the counter guards no other data.
        throttled_[Index(scope)].fetch_add(1, std::memory_order_relaxed);
        ctx.log.Warnf(
            "LoginThrottle::Begin -> {} attempt throttled for {} from {} ({} and {} failures), retry "
            "after {} s",
            ScopeLabel(scope), subject, address, open->pair, open->address, a.retry_after_);
    }
    return a;
}

void LoginThrottle::Attempt::Failed(const Ctx& ctx) {
    if (!throttle_) return;
    // Counted before the write, so the metric rises even when the database cannot store the
    // failure.
    throttle_->failed_[Index(scope_)].fetch_add(1, std::memory_order_relaxed);
    if (auto ok = throttle_->repo_.Failed(scope_, subject_, address_, throttle_->limits_.window); !ok)
        ctx.log.Errorf(&ok.error(), "LoginThrottle::Failed -> failed to count a failed {}",
                       ScopeLabel(scope_));
}

void LoginThrottle::Attempt::Succeeded(const Ctx& ctx) {
    // pair_open_ dates from Begin; with no failures then, the usual successful login costs no
    // extra statement.
    if (!throttle_ || !pair_open_) return;
    if (auto ok = throttle_->repo_.Clear(scope_, subject_, address_); !ok)
        ctx.log.Errorf(&ok.error(), "LoginThrottle::Succeeded -> failed to clear failed {}s",
                       ScopeLabel(scope_));
}

void LoginThrottle::WriteMetrics(metrics::TextWriter& w) const {
    w.Family("pos_auth_throttled_total", "counter",
             "Password attempts refused (429) before any check, by what was attempted.");
    // Both scopes are written even at zero, so each series exists from the first scrape.
    for (GuessScope s : {GuessScope::Login, GuessScope::Password})
        w.Sample("pos_auth_throttled_total", {{"scope", ScopeLabel(s)}},
                 throttled_[Index(s)].load(std::memory_order_relaxed));
    w.Family("pos_auth_failures_total", "counter", "Wrong passwords counted towards throttling, by scope.");
    for (GuessScope s : {GuessScope::Login, GuessScope::Password})
        w.Sample("pos_auth_failures_total", {{"scope", ScopeLabel(s)}},
                 failed_[Index(s)].load(std::memory_order_relaxed));
}

}  // namespace pos::processor
