#include "repository/idempotency_repository.hpp"

namespace pos::repository {

using db::P;

Result<IdempotencyRepositoryImpl::Claim> IdempotencyRepositoryImpl::ClaimKey(const Uuid& organization_id,
                                                                             std::string_view key) {
    // The lookup is a statement of its own, after the lock: its snapshot then sees what an earlier
    // holder of the key committed. Expired records count as none.
    const db::Params params{P(organization_id), P(key)};
    auto found = db_.ExecAll({
        {"SELECT pg_try_advisory_xact_lock(hashtextextended($1::text || ' ' || $2, 0))", params,
         db::Kind::Write},
        {"SELECT encode(fingerprint, 'hex'), status_code, response_body FROM idempotency_keys "
         "WHERE organization_id = $1 AND idempotency_key = $2 AND expires_at > now()",
         params, db::Kind::Read},
    });
    if (!found[0]) return std::unexpected(found[0].error());
    if (!found[1]) return std::unexpected(found[1].error());
    Claim claim;
    claim.locked = found[0]->Size() == 1 && found[0]->operator[](0).Bool(0);
    if (claim.locked && found[1]->Size() == 1) {
        auto row = (*found[1])[0];
        claim.stored = http::StoredAnswer{row.String(0), static_cast<int>(row.Int(1)), row.String(2)};
    }
    return claim;
}

Status IdempotencyRepositoryImpl::Save(const Uuid& organization_id, std::string_view key,
                                       const http::StoredAnswer& answer, std::chrono::seconds ttl) {
    // Sent with the COMMIT, in its round trip. Only an expired record may be replaced (the key's
    // lock keeps any other writer away); should an unexpired one be there after all, the division
    // by zero fails the statement and so the commit.
    return db_.AtCommit(
        {"WITH saved AS (INSERT INTO idempotency_keys (organization_id, idempotency_key, fingerprint, "
         "status_code, response_body, created_at, expires_at) VALUES ($1, $2, decode($3, 'hex'), $4, $5, "
         "now(), "
         "now() + $6::bigint * interval '1 second') ON CONFLICT (organization_id, idempotency_key) DO UPDATE "
         "SET fingerprint = EXCLUDED.fingerprint, status_code = EXCLUDED.status_code, "
         "response_body = EXCLUDED.response_body, created_at = EXCLUDED.created_at, "
         "expires_at = EXCLUDED.expires_at WHERE idempotency_keys.expires_at <= now() RETURNING 1) "
         "SELECT 1 / count(*)::int FROM saved",
         {P(organization_id), P(key), P(answer.fingerprint), P(answer.status), P(answer.body),
          P(static_cast<int64_t>(ttl.count()))},
         db::Kind::Write});
}

Result<int64_t> IdempotencyRepositoryImpl::PurgeExpired(int limit) {
    // A bounded batch, and rows a request is replacing right now are left for the next one.
    auto r = db_.ExecWrite(
        "DELETE FROM idempotency_keys WHERE ctid = ANY(ARRAY(SELECT ctid FROM idempotency_keys "
        "WHERE expires_at <= now() LIMIT $1 FOR UPDATE SKIP LOCKED))",
        {P(limit)});
    if (!r) return std::unexpected(r.error());
    return r->Affected();
}

}  // namespace pos::repository
