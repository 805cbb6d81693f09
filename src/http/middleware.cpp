/*
 * Runs work around the rest of a request's chain: each step does its part and calls c.Next(), and
 * code after that call sees the response as the inner steps left it. Ids and client headers go
 * into c.values on the way in, where the log line and the problem bodies read them back. Failures
 * are rewritten on the way out, as a problem or as the older envelope, depending on the request's
 * API version. An exception skips whatever follows c.Next() in the steps inside Recover, so the
 * registration order matters.
 */
#include "http/middleware.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <iterator>
#include <span>

#include "constants/error_codes.hpp"
#include "http/legacy_body.hpp"
#include "http/problem.hpp"
#include "util/fiber.hpp"

namespace pos::http::middleware {

void JsonAPI(Context& c) {
    c.SetHeader("Content-Type", "application/json");
    c.Next();
}

// With debug-id "a" and X-Request-Id "b" the request runs under "a" and each header goes back with
// its own value. With only "b", both carry "b"; with neither, a fresh UUID goes back as debug-id
// alone.
void CorrelationID(Context& c) {
    std::string id(c.Header("debug-id"));
    // A proxy's or client's X-Request-Id serves when no debug-id is given, and goes back as sent.
    if (const std::string_view forwarded = c.Header("X-Request-Id"); !forwarded.empty()) {
        if (id.empty()) id = forwarded;
        c.SetHeader("X-Request-Id", std::string(forwarded));
    }
    if (id.empty()) id = Uuid::NewV4().String();
    fiber::CurrentLocals().correlation_id = id;
    c.values.Set(keys::CorrelationID, id);
    // The move gives `id` away, so this stays after the copies above. Set before c.Next(), the
    // header is there even when a handler throws.
    c.SetHeader("debug-id", std::move(id));
    c.Next();
}

void Recover(Context& c) {
    std::string what;
    try {
        c.Next();
        return;
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
        what = "unknown exception";
    }
    // The cause stays in the server log; the client learns only that it failed.
    std::string trace =
        fmt::format("exception in handler for {} {}: {}", c.request.method, c.request.path, what);
    logger::NonContext().Errorf(nullptr, "Recovered from panic {}",
                                FormatTextMap({{"error", what}, {"stack_trace", trace}}));
    logger::StdLog(trace);
    // The empty code becomes the kind's default in Problem's constructor. Under a version without
    // problems only the kind is recorded, and the envelope below is the answer.
    if (ProblemAnswered(c, Problem(ErrorKind::Internal, {}, "The request could not be completed."),
                        ErrorKind::Internal))
        return c.Abort();
    c.response.SetHeader("Content-Type", "application/json");
    c.Write(500, EnvelopeFailure(constants::kCodeInternal, "", "internal server error"));
    c.Abort();
}

// Taken by value because it is sorted in place; equal keys are ordered by their values. Entries
// b=2 and a=1 give "map[a:1 b:2]", and no entries give "map[]".
std::string FormatTextMap(std::vector<std::pair<std::string, std::string>> entries) {
    std::sort(entries.begin(), entries.end());
    std::string out = "map[";
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i) out += ' ';
        out += entries[i].first;
        out += ':';
        out += entries[i].second;
    }
    out += ']';
    return out;
}

void HTTPStatLogger(Context& c) {
    if (c.request.path == "/health" || !logger::Enabled(logger::Level::Info)) {
        c.Next();
        return;
    }
    auto start = std::chrono::steady_clock::now();
    c.Next();
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    int status = c.response.status;
    // Every request's line, so built in place: the FormatTextMap text, its keys already sorted.
    thread_local std::string msg;
    msg.clear();
    auto out = std::back_inserter(msg);
    fmt::format_to(out,
                   "CompletedHTTPRequest map[RequestMethod:{} RequestPath:{} RequestURLQueryParam:{} "
                   "ResponseStatusCode:{} ResponseStatusText:{} ResponseTimeTaken:{:.6f}]",
                   c.request.method, c.request.path, c.request.raw_query, status, StatusText(status), secs);
    logger::FieldView fields[kLogFieldCount + 1];
    // Read after c.Next(), so values stored further in, such as PopulateContext's, reach the line.
    // The extra last slot holds the Method field.
    LogFieldViews(c.values, std::span<logger::FieldView, kLogFieldCount>(fields, kLogFieldCount));
    fields[kLogFieldCount] = logger::FieldView{"Method", "HTTPStatLogger"};
    logger::WriteViews(logger::Level::Info, msg, fields);
}

void PopulateContext(Context& c) {
    c.values.Set(keys::AppID, std::string(c.Header("x-appid")));
    c.values.Set(keys::AppVersion, std::string(c.Header("x-appversion")));
    c.values.Set(keys::AppType, std::string(c.Header("X-AppType")));
    c.values.Set(keys::ClaimedOrganizationID, std::string(c.Header("x_organization_id")));
    c.values.Set(keys::OutletID, std::string(c.Header("x_owner_id")));
    c.values.Set(keys::DeviceOS, std::string(c.Header("X-DeviceOS")));
    c.values.Set(keys::Platform, std::string(c.Header("X-Platform")));
    // The first non-empty of the three headers wins; with none, an empty string is stored.
    std::string_view locale = c.Header("x-user-locale");
    if (locale.empty()) locale = c.Header("accept-language");
    if (locale.empty()) locale = c.Header("locale");
    c.values.Set(keys::UserLocale, std::string(locale));
    c.Next();
}

}  // namespace pos::http::middleware

namespace pos::http::middleware {

void DatabaseUnavailable(Context& c) {
    bool& unavailable = fiber::CurrentLocals().db_unavailable;
    // An exception passing through this step skips the reset below, so a leftover flag is cleared
    // before the request runs.
    unavailable = false;
    c.Next();
    if (!unavailable) return;
    unavailable = false;
    if (c.response.status < 400) return;  // it coped, and succeeded
    c.response.SetHeader("Retry-After", "1");
    if (ProblemAnswered(c,
                        Problem(ErrorKind::Unavailable, "database_unavailable",
                                "The database is unavailable; try again shortly."),
                        ErrorKind::Unavailable))
        return;
    c.response.status = 503;
    c.response.SetHeader("Content-Type", "application/json");
    c.response.body =
        EnvelopeFailure(constants::kCodeDatabaseUnavailable, "database", "database unavailable");
}

}  // namespace pos::http::middleware
