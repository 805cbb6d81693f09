/*
 * Makes a request with an idempotency key take effect once. The middleware checks the header,
 * hashes the request, and in one database transaction claims the key, runs the rest of the chain
 * and saves its answer. A stored answer with the same hash is sent back without running the chain.
 * The transaction callback returns an error whenever it wants a rollback, so `outcome` is what
 * tells an intended rollback from a real failure afterwards.
 */
#include "http/idempotency.hpp"

#include <openssl/evp.h>

#include <memory>

#include "constants/error_codes.hpp"
#include "http/legacy_body.hpp"
#include "http/problem.hpp"

namespace pos::http {

// Reads through all headers, since a second key must be noticed. The returned key is a view into
// the request's headers, so the request must outlive it.
IdempotencyKeyHeader ReadIdempotencyKey(const Request& req) {
    IdempotencyKeyHeader out;
    for (const auto& [name, value] : req.headers) {
        if (!IEquals(name, kIdempotencyKeyHeader)) continue;
        // Two keys for one request: neither can be told to be the one meant.
        if (out.state != IdempotencyKeyHeader::State::Absent)
            return {IdempotencyKeyHeader::State::Repeated, {}};
        // Provisional: length and characters are checked only after the loop.
        out.state = IdempotencyKeyHeader::State::Valid;
        out.key = value;
    }
    if (out.state == IdempotencyKeyHeader::State::Absent) return out;
    // An empty value is malformed, not absent; 255 characters pass and 256 do not.
    bool printable = !out.key.empty() && out.key.size() <= kMaxIdempotencyKeyLength;
    // Space to tilde. Bytes above 0x7f fail whether char is signed or not: they are either
    // negative or too large.
    for (char ch : out.key) printable = printable && ch >= 0x20 && ch <= 0x7e;
    if (!printable) return {IdempotencyKeyHeader::State::Malformed, {}};
    return out;
}

// Stored answers are compared with this value, so changing what is hashed, or its order, makes
// retries of already stored requests look like different ones and get a 422.
std::string RequestFingerprint(const Request& req) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // The path's length first, so no split of the same bytes between path and body reads alike.
    const std::string head = fmt::format("{}\n{}\n", req.method, req.path.size());
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // The first step that fails ends the sequence and throws, so no partial digest is ever
    // returned.
    if (!md || EVP_DigestInit_ex(md.get(), EVP_sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(md.get(), head.data(), head.size()) != 1 ||
        EVP_DigestUpdate(md.get(), req.path.data(), req.path.size()) != 1 ||
        EVP_DigestUpdate(md.get(), req.body.data(), req.body.size()) != 1 ||
        EVP_DigestFinal_ex(md.get(), digest, &len) != 1)
        throw std::runtime_error("SHA-256 failed");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(len * 2);
    for (unsigned int i = 0; i < len; ++i) {
        // High half first: the byte 0x2f becomes "2f", and the 32 bytes give 64 characters.
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0xf];
    }
    return hex;
}

namespace {

// Answers in the problem form if the request's version takes it, else in the envelope, and stops
// the chain either way. The kind follows from the status: 400 is Invalid, 409 Conflict, anything
// else, such as 422, Refused.
void Refuse(Context& c, int status, std::string_view code, std::string_view cause) {
    const ErrorKind kind = status == 400   ? ErrorKind::Invalid
                           : status == 409 ? ErrorKind::Conflict
                                           : ErrorKind::Refused;
    // Only a 400 is about the header's own value, so only it names the header as a faulty field.
    const std::vector<FieldError> field =
        kind == ErrorKind::Invalid
            ? std::vector<FieldError>{{std::string(kIdempotencyKeyHeader), std::string(cause)}}
            : std::vector<FieldError>{};
    if (ProblemAnswered(c, Problem(status, code, std::string(cause), field), kind)) return c.Abort();
    c.AbortWith(status, EnvelopeFailure(code, "idempotency_key", cause));
}

// Redirects do not count, so a chain that ends in a 3xx is rolled back and its key stays free.
bool Succeeded(int status) { return status >= 200 && status < 300; }

}  // namespace

void IdempotencyMiddleware::Handle(Context& c) const {
    const IdempotencyKeyHeader header = ReadIdempotencyKey(c.request);
    switch (header.state) {
        case IdempotencyKeyHeader::State::Absent:
            c.Next();
            return;
        case IdempotencyKeyHeader::State::Repeated:
            Refuse(c, 400, constants::kCodeInvalidIdempotencyKey,
                   "Idempotency-Key must be given at most once");
            return;
        case IdempotencyKeyHeader::State::Malformed:
            Refuse(c, 400, constants::kCodeInvalidIdempotencyKey,
                   "Idempotency-Key must be 1 to 255 printable ASCII characters");
            return;
        case IdempotencyKeyHeader::State::Valid:
            break;
    }
    // Keys are looked up per organization, so an earlier guard must have put it into the context's
    // values by now.
    const Uuid organization = Uuid::ParseOrNil(c.values.GetOr(keys::OrganizationIDKey));
    // Computed before the transaction opens, so a hashing failure throws with no key claimed.
    const std::string fingerprint = RequestFingerprint(c.request);

    // Every way but a success of the chain ends in a rollback: an answer of ours writes nothing,
    // and a failed request must leave neither its writes nor the key behind.
    enum class Outcome { Pending, Answered, ChainFailed, ChainSucceeded };
    // Still Pending afterwards means that the chain never ran and nothing has been answered.
    Outcome outcome = Outcome::Pending;
    const Error rollback("idempotent request not recorded");
    auto done = db_.Transaction([&]() -> Status {
        auto claim = store_.ClaimKey(organization, header.key);
        if (!claim) return std::unexpected(claim.error());
        // Must come before the look at `stored`, which is only meaningful once the lock is held.
        if (!claim->locked) {
            outcome = Outcome::Answered;
            c.SetHeader("Retry-After", "1");
            Refuse(c, 409, constants::kCodeIdempotencyKeyInUse,
                   "a request with this Idempotency-Key is still in progress");
            return std::unexpected(rollback);
        }
        if (claim->stored) {
            outcome = Outcome::Answered;
            // The key alone is not enough: the same key with another body gets a 422 instead of an
            // answer that belongs to something else.
            if (claim->stored->fingerprint != fingerprint) {
                Refuse(c, 422, constants::kCodeIdempotencyKeyReused,
                       "this Idempotency-Key was already used for a different request");
                return std::unexpected(rollback);
            }
            c.SetHeader("Idempotent-Replayed", "true");
            c.AbortWith(claim->stored->status, std::move(claim->stored->body));
            return std::unexpected(rollback);
        }
        // The route's own transaction joins this one, so its writes commit with the key.
        c.Next();
        // The chain's answer stays in the response and is sent; only its writes are undone, so a
        // retry with the key runs again.
        if (!Succeeded(c.response.status)) {
            outcome = Outcome::ChainFailed;
            return std::unexpected(rollback);
        }
        // Set before Save, so that an error in saving or committing is not reported as a failed
        // claim.
        outcome = Outcome::ChainSucceeded;
        return store_.Save(organization, header.key, {fingerprint, c.response.status, c.response.body}, ttl_);
    });
    // In these cases the response already holds the right answer, and the error is merely the
    // rollback asked for above.
    if (done || outcome == Outcome::Answered || outcome == Outcome::ChainFailed) return;
    // The key could not be read, or the success could not be recorded or committed: nothing of
    // it is known to have happened, and a retry with the key finds out.
    c.RequestCtx().log.Errorf(&done.error(), "IdempotencyMiddleware::Handle -> {}",
                              outcome == Outcome::Pending ? "failed to claim idempotency key"
                                                          : "failed to record idempotent request");
    // Replaces the success the chain may have written, because its commit is not confirmed.
    if (ProblemAnswered(c, Problem(ErrorKind::Internal, {}, "The request could not be completed."),
                        ErrorKind::Internal))
        return c.Abort();
    c.AbortWith(500, EnvelopeFailure(constants::kCodeInternal, "", "internal server error"));
}

}  // namespace pos::http
