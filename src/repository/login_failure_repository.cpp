/*
 * Counts failed attempts in fixed time windows, one login_failures row per scope, subject digest
 * and client address. Failed opens or raises the rows, Windows reads those still open, and Clear
 * drops the row of one subject at one address. A failed login also counts against the address as a
 * whole, in a second row with scope 'address'. The three methods share kSubject because they meet
 * on the same row only while they digest the subject alike.
 */
#include "repository/login_failure_repository.hpp"

namespace pos::repository {

using db::P;

namespace {

// These words are stored in the scope column, so rows written under an old word would no longer be
// found if one changed.
std::string_view ScopeName(processor::GuessScope s) {
    return s == processor::GuessScope::Login ? "login" : "password";
}

// The stored subject: a digest of the lower-cased text, so no typed e-mail is kept.
constexpr std::string_view kSubject = "sha256(convert_to(lower($2::text), 'UTF8'))";

}  // namespace

Result<processor::FailureWindows> LoginFailureRepository::Windows(processor::GuessScope scope,
                                                                  std::string_view subject,
                                                                  std::string_view address,
                                                                  std::chrono::seconds window) {
    // The retry time is what is left of the window, rounded up and at least 1: a 900 s window
    // opened 600.4 s ago has 299.6 s left and gives 300. Expired rows are filtered out here
    // because the cleanup in Failed may not have reached them yet.
    static const std::string sql = fmt::format(
        "SELECT scope = 'address', failures, GREATEST(1, CEIL(EXTRACT(EPOCH FROM window_started_at + "
        "$4::bigint * interval '1 second' - now())))::bigint FROM login_failures WHERE client_address = $3 "
        "AND window_started_at > now() - $4::bigint * interval '1 second' AND ((scope = $1 AND subject = {}) "
        "OR (scope = 'address' AND subject = ''::bytea))",
        kSubject);
    auto rows = db_.ExecRead(
        sql, {P(ScopeName(scope)), P(subject), P(address), P(static_cast<int64_t>(window.count()))});
    if (!rows) return std::unexpected(rows.error());
    // At most two rows come back, told apart by the first column; a window that is not open leaves
    // its fields at their defaults.
    processor::FailureWindows out;
    for (int i = 0; i < rows->Size(); ++i) {
        auto row = (*rows)[i];
        if (row.Bool(0)) {
            out.address = row.Int(1);
            out.address_retry_in_second = row.Int(2);
        } else {
            out.pair = row.Int(1);
            out.pair_retry_in_second = row.Int(2);
        }
    }
    return out;
}

// The window's start stays put while it is open, so further failures do not prolong it. With 600
// s, failures at 10:00 and 10:05 give a count of 2 from 10:00, and one at 10:11 starts again at 1
// from 10:11.
Status LoginFailureRepository::Failed(processor::GuessScope scope, std::string_view subject,
                                      std::string_view address, std::chrono::seconds window) {
    // A window past its end starts again at this failure.
    static const std::string count = fmt::format(
        "INSERT INTO login_failures AS f (scope, subject, client_address, failures, window_started_at) "
        "SELECT v.scope, v.subject, $3, 1, now() FROM (VALUES ($1::text, {}), ('address', ''::bytea)) "
        "AS v(scope, subject) WHERE v.scope = $1::text OR $5::boolean "
        "ON CONFLICT (scope, subject, client_address) DO UPDATE SET "
        "failures = CASE WHEN f.window_started_at > now() - $4::bigint * interval '1 second' "
        "THEN f.failures + 1 ELSE 1 END, "
        "window_started_at = CASE WHEN f.window_started_at > now() - $4::bigint * interval '1 second' "
        "THEN f.window_started_at ELSE now() END",
        kSubject);
    const int64_t seconds = window.count();
    // The last parameter of the count is true for a login, which lets both rows of the VALUES list
    // through; otherwise just the pair's row is written.
    auto done = db_.ExecAll({
        {count,
         {P(ScopeName(scope)), P(subject), P(address), P(seconds), P(scope == processor::GuessScope::Login)},
         db::Kind::Write},
        // A bounded batch of windows long over; rows another request holds are left for later.
        {"DELETE FROM login_failures WHERE ctid = ANY(ARRAY(SELECT ctid FROM login_failures "
         "WHERE window_started_at <= now() - $1::bigint * interval '1 second' LIMIT 50 FOR UPDATE SKIP "
         "LOCKED))",
         {P(seconds)},
         db::Kind::Write},
    });
    for (auto& r : done)
        if (!r) return std::unexpected(r.error());
    return {};
}

Status LoginFailureRepository::Clear(processor::GuessScope scope, std::string_view subject,
                                     std::string_view address) {
    // The scope is "login" or "password" here, so the address's own count survives a clear.
    static const std::string sql = fmt::format(
        "DELETE FROM login_failures WHERE scope = $1 AND subject = {} AND client_address = $3", kSubject);
    auto r = db_.ExecWrite(sql, {P(ScopeName(scope)), P(subject), P(address)});
    if (!r) return std::unexpected(r.error());
    return {};
}

}  // namespace pos::repository
