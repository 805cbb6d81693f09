/*
 * Holds one request's state and moves it through the handler chain. Middleware stores text under
 * keys in RequestContext; FromRequestContext and LogFields turn it into the caller's details and
 * the log fields, and RequestCtx joins both with a deadline into one snapshot for the layers
 * below. Values therefore have to be set before the first RequestCtx call. Next drives the chain,
 * and the query functions decode the raw query string on demand.
 */
#include "http/context.hpp"

#include <algorithm>

#include "util/fiber.hpp"

namespace pos::http {

// Overwrites in place, so a key occurs at most once and Get can stop at its first match. A Set may
// invalidate views handed out earlier, by replacing the text or by growing the vector.
void RequestContext::Set(ContextKey key, std::string value) {
    for (auto& [k, v] : values_) {
        if (k == key) {
            v = std::move(value);
            return;
        }
    }
    values_.emplace_back(key, std::move(value));
}

// Tells an unset key (nullopt) from one stored as empty text, a difference LogFieldViews depends
// on.
std::optional<std::string_view> RequestContext::Get(ContextKey key) const {
    for (const auto& [k, v] : values_)
        if (k == key) return std::string_view(v);
    return std::nullopt;
}

// Copies the texts, so the result does not depend on ctx afterwards. The claimed organization is
// not read here: until the guard has written the real one, OrganizationID is nil.
ContextInfo FromRequestContext(const RequestContext& ctx) {
    ContextInfo info;
    info.CorrelationID = std::string(ctx.GetOr(keys::CorrelationID));
    info.UserID = Uuid::ParseOrNil(ctx.GetOr(keys::UserID));
    info.OrganizationID = Uuid::ParseOrNil(ctx.GetOr(keys::OrganizationIDKey));
    info.OutletID = std::string(ctx.GetOr(keys::OutletID));
    info.AppVersion = std::string(ctx.GetOr(keys::AppVersion));
    info.AppID = std::string(ctx.GetOr(keys::AppID));
    info.AppType = std::string(ctx.GetOr(keys::AppType));
    info.Platform = std::string(ctx.GetOr(keys::Platform));
    info.DeviceOS = std::string(ctx.GetOr(keys::DeviceOS));
    info.UserLocale = std::string(ctx.GetOr(keys::UserLocale));
    info.UserRole = std::string(ctx.GetOr(keys::UserRole));
    return info;
}

void LogFieldViews(const RequestContext& ctx, std::span<logger::FieldView, kLogFieldCount> out) {
    size_t i = 0;
    // The list must hold exactly kLogFieldCount keys, since out has that fixed size and i is not
    // checked; a key added here needs the constant raised too.
    for (ContextKey k :
         {keys::CorrelationID, keys::OrganizationIDKey, keys::OutletID, keys::AppVersion, keys::AppID,
          keys::AppType, keys::UserID, keys::Platform, keys::DeviceOS, keys::UserLocale}) {
        std::string_view v = ctx.GetOr(k);
        // Before (or without) the guard the line shows what the client claimed.
        if (k == keys::OrganizationIDKey && !ctx.Get(k)) v = ctx.GetOr(keys::ClaimedOrganizationID);
        out[i++] = logger::FieldView{k.name, v};
    }
}

logger::Fields LogFields(const RequestContext& ctx) {
    logger::FieldView views[kLogFieldCount];
    LogFieldViews(ctx, views);
    logger::Fields f;
    // The extra place is for the "Method" field that NewContextLogger appends.
    f.reserve(kLogFieldCount + 1);
    for (const auto& v : views) f.emplace_back(std::string(v.key), std::string(*v.value));
    return f;
}

logger::ContextLogger NewContextLogger(const RequestContext& ctx, std::string_view method) {
    auto f = LogFields(ctx);
    f.emplace_back("Method", std::string(method));
    return logger::ContextLogger(std::move(f));
}

// The first call fixes the snapshot; a later Set on values does not show in it. The earlier of the
// two deadlines wins.
const pos::Ctx& Context::RequestCtx() {
    if (!ctx_) {
        // The fiber's deadline bounds the request's database waits; the context carries the same.
        pos::Deadline d = std::min(deadline, fiber::CurrentLocals().deadline);
        ctx_.emplace(pos::Ctx{FromRequestContext(values), logger::ContextLogger(LogFields(values)), d});
    }
    return *ctx_;
}

// A handler need not call Next for the chain to go on, because the loop runs the following one
// when it returns; stopping takes Abort, which lifts index_ past any real chain size. Nested calls
// share index_, so nothing runs twice: with three handlers, if the first calls Next, the inner
// loop runs the other two and leaves index_ at 3, and the outer loop then ends.
void Context::Next() {
    if (!chain_) return;
    ++index_;
    while (index_ < static_cast<int>(chain_->size())) {
        (*chain_)[static_cast<size_t>(index_)](*this);
        ++index_;
    }
}

std::string_view Context::Param(std::string_view name) const {
    for (const auto& [k, v] : params)
        if (k == name) return v;
    return {};
}

std::optional<std::string> QueryUnescape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            auto hex = [](char h) -> int {
                if (h >= '0' && h <= '9') return h - '0';
                if (h >= 'a' && h <= 'f') return h - 'a' + 10;
                if (h >= 'A' && h <= 'F') return h - 'A' + 10;
                return -1;
            };
            // Both digits must exist: "%41" passes with 2 < 3, while "%4" fails with 2 >= 2.
            if (i + 2 >= s.size()) return std::nullopt;
            int hi = hex(s[i + 1]), lo = hex(s[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            // For "%41" hi is 4 and lo is 1, giving 4 * 16 + 1 = 65, the letter A.
            out += static_cast<char>(hi << 4 | lo);
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// Keeps order and duplicates: "a=1&b&a=2" gives (a, 1), (b, empty), (a, 2).
std::vector<std::pair<std::string, std::string>> ParseQuery(std::string_view raw) {
    std::vector<std::pair<std::string, std::string>> out;
    while (!raw.empty()) {
        auto amp = raw.find('&');
        std::string_view part = raw.substr(0, amp);
        // raw moves on before any continue below, or a skipped pair would loop forever.
        raw = amp == std::string_view::npos ? std::string_view{} : raw.substr(amp + 1);
        // pairs with ';' or bad escapes are skipped, as the usual query parsers do
        if (part.empty() || part.find(';') != std::string_view::npos) continue;
        // Splits at the first '=' and before decoding, so "k=a=b" has the value "a=b" and an
        // escaped '&' or '=' stays part of the text.
        auto eq = part.find('=');
        auto key = QueryUnescape(part.substr(0, eq));
        auto value = QueryUnescape(eq == std::string_view::npos ? std::string_view{} : part.substr(eq + 1));
        if (!key || !value) continue;
        out.emplace_back(std::move(*key), std::move(*value));
    }
    return out;
}

// Parses the whole query on each call and returns the first match. The pairs are a temporary of
// this loop, so the value can be moved out. A parameter present without a value gives an empty
// string, not nullopt.
std::optional<std::string> Context::QueryOpt(std::string_view name) const {
    for (auto& [k, v] : ParseQuery(request.raw_query))
        if (k == name) return std::move(v);
    return std::nullopt;
}

std::string Context::Query(std::string_view name) const { return QueryOpt(name).value_or(std::string()); }

}  // namespace pos::http
