/*
 * Keeps answers to repeated requests in Postgres; ClaimKey's advisory lock lasts until its
 * transaction ends, so Save has to be called in that same transaction to be covered.
 */
#pragma once
#include "db/pool.hpp"
#include "http/idempotency.hpp"

namespace pos::repository {

class IdempotencyRepositoryImpl final : public http::IdempotencyStore {
public:
    explicit IdempotencyRepositoryImpl(db::Pool& db) : db_(db) {}
    Result<Claim> ClaimKey(const Uuid& organization_id, std::string_view key) override;
    Status Save(const Uuid& organization_id, std::string_view key, const http::StoredAnswer& answer,
                std::chrono::seconds ttl) override;
    Result<int64_t> PurgeExpired(int limit) override;

private:
    db::Pool& db_;
};

}  // namespace pos::repository
