#pragma once
// Safe retries of writes: a request carrying an Idempotency-Key runs once; a retry with the same
// key and the same request gets the first answer again. The key's record is written in the
// operation's own transaction, so it exists exactly when the operation's writes do.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "db/pool.hpp"
#include "http/context.hpp"
#include "util/error.hpp"
#include "util/uuid.hpp"

namespace pos::http {

inline constexpr std::string_view kIdempotencyKeyHeader = "Idempotency-Key";
inline constexpr size_t kMaxIdempotencyKeyLength = 255;

// The request's Idempotency-Key as sent. Surrounding whitespace is not part of a header's value
// (the HTTP parser has dropped it), so the key is exactly the characters between.
struct IdempotencyKeyHeader {
    enum class State { Absent, Valid, Malformed, Repeated };
    State state = State::Absent;
    std::string_view key;  // when Valid
};
IdempotencyKeyHeader ReadIdempotencyKey(const Request& req);

// SHA-256 (32 bytes, lower-case hex) of what makes two requests the same: method, path, body.
std::string RequestFingerprint(const Request& req);

// A key whose request succeeded, with the answer it got.
struct StoredAnswer {
    std::string fingerprint;  // as RequestFingerprint gives it
    int status = 0;
    std::string body;
};

// The keys' storage. Claim and Save run inside the transaction the middleware opened.
class IdempotencyStore {
public:
    virtual ~IdempotencyStore() = default;
    struct Claim {
        bool locked = false;                 // the key is ours until the transaction ends
        std::optional<StoredAnswer> stored;  // its unexpired answer, read after taking the lock
    };
    // Takes the key's lock without waiting (another request holding it is still running) and
    // reads what the key holds, in one round trip.
    virtual Result<Claim> ClaimKey(const Uuid& organization_id, std::string_view key) = 0;
    // Records the answer, replacing an expired record of the key, with the transaction's commit:
    // a failure to record fails the commit.
    virtual Status Save(const Uuid& organization_id, std::string_view key, const StoredAnswer& answer,
                        std::chrono::seconds ttl) = 0;
    // Deletes up to `limit` expired records, skipping any in use; how many it deleted.
    virtual Result<int64_t> PurgeExpired(int limit) = 0;
};

// Mounted after the guards (the key belongs to the caller's organization) on the write routes
// that take keys. Without the header the request runs exactly as it would without this.
class IdempotencyMiddleware {
public:
    IdempotencyMiddleware(db::Pool& db, IdempotencyStore& store, std::chrono::seconds ttl)
        : db_(db), store_(store), ttl_(ttl) {}
    void Handle(Context& c) const;
    HandlerFunc Func() const {
        return [this](Context& c) { Handle(c); };
    }

private:
    db::Pool& db_;
    IdempotencyStore& store_;
    std::chrono::seconds ttl_;
};

}  // namespace pos::http
