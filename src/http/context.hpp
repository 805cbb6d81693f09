#pragma once
// Per-request state passed along the middleware chain and into handlers.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/api_version.hpp"
#include "http/message.hpp"
#include "logger/field_view.hpp"
#include "logger/logger.hpp"
#include "util/ctx.hpp"
#include "util/error.hpp"
#include "util/uuid.hpp"

namespace pos::http {

// Keys of the request context: a type of their own so no other text key collides.
struct ContextKey {
    std::string_view name;
    friend bool operator==(ContextKey a, ContextKey b) { return a.name == b.name; }
};

namespace keys {
inline constexpr ContextKey CorrelationID{"CorrelationID"};
inline constexpr ContextKey AppID{"AppID"};
inline constexpr ContextKey AppVersion{"AppVersion"};
inline constexpr ContextKey AppType{"AppType"};
inline constexpr ContextKey OrganizationIDKey{"OrganizationIDKey"};  // written by the guard only
// What the client's x_organization_id header claimed; never read as the caller's organization.
inline constexpr ContextKey ClaimedOrganizationID{"ClaimedOrganizationID"};
inline constexpr ContextKey OutletID{"OutletID"};
inline constexpr ContextKey DeviceOS{"deviceOS"};
inline constexpr ContextKey Platform{"platform"};
inline constexpr ContextKey UserLocale{"userLocale"};
inline constexpr ContextKey UserRole{"userRole"};
inline constexpr ContextKey UserID{"UserID"};
}  // namespace keys

// Values stored as text; a later write of a key hides the earlier one.
class RequestContext {
public:
    void Set(ContextKey key, std::string value);
    std::optional<std::string_view> Get(ContextKey key) const;
    std::string_view GetOr(ContextKey key) const { return Get(key).value_or(std::string_view{}); }

private:
    std::vector<std::pair<ContextKey, std::string>> values_;
};

using pos::ContextInfo;

ContextInfo FromRequestContext(const RequestContext& ctx);
// The ten request fields for log lines.
logger::Fields LogFields(const RequestContext& ctx);
// The same as views into ctx, for a line written while ctx stands still.
inline constexpr size_t kLogFieldCount = 10;
void LogFieldViews(const RequestContext& ctx, std::span<logger::FieldView, kLogFieldCount> out);
logger::ContextLogger NewContextLogger(const RequestContext& ctx, std::string_view method);

// Query-string decoding: '+' is a space, pairs with bad escapes or ';' are dropped.
std::optional<std::string> QueryUnescape(std::string_view s);
std::vector<std::pair<std::string, std::string>> ParseQuery(std::string_view raw);

class Context;
using HandlerFunc = std::function<void(Context&)>;
using HandlersChain = std::vector<HandlerFunc>;

// One request's journey: chain position, path parameters, context values, the response.
class Context {
public:
    Context(Request& req, Response& res) : request(req), response(res) {}

    Request& request;
    Response& response;
    RequestContext values;
    std::vector<std::pair<std::string, std::string>> params;
    // The contract the request is answered under: its Api-Version, else the configured default.
    ApiVersion api_version = ApiVersion::v2026_12_21;
    // The kind of error the answer reports, set by whoever answers one; the metrics' outcome
    // comes from it (unset: from the status).
    std::optional<ErrorKind> error_kind;

    // Runs the rest of the chain.
    void Next();
    // Stops the chain after the current handler.
    void Abort() { index_ = kAborted; }
    bool IsAborted() const { return index_ >= kAborted; }

    std::string_view Param(std::string_view name) const;
    // First value of a query parameter (percent-decoded), empty when absent.
    std::string Query(std::string_view name) const;
    std::optional<std::string> QueryOpt(std::string_view name) const;
    std::string_view Header(std::string_view name) const { return request.Header(name); }

    // The request context handed to the layers, taken once the guards have run.
    const pos::Ctx& RequestCtx();
    pos::Deadline deadline = pos::kNoDeadline;

    void Status(int status) {
        response.status = status;
        written_ = true;
    }
    void SetHeader(std::string_view name, std::string value) { response.SetHeader(name, std::move(value)); }
    // Writes status and body as they stand (Content-Type comes from the pipeline).
    void Write(int status, std::string body) {
        response.status = status;
        response.body = std::move(body);
        written_ = true;
    }
    void AbortWith(int status, std::string body) {
        Write(status, std::move(body));
        Abort();
    }
    bool Written() const { return written_; }

    void SetChain(const HandlersChain* chain) {
        chain_ = chain;
        index_ = -1;
    }

private:
    static constexpr int kAborted = 1 << 20;
    const HandlersChain* chain_ = nullptr;
    int index_ = -1;
    bool written_ = false;
    std::optional<pos::Ctx> ctx_;
};

}  // namespace pos::http
