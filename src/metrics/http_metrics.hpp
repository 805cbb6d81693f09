#pragma once
// Request counts by route pattern, method, status class and outcome, latencies by the first three.
// Series are laid out once, from the route table, so recording a request is an index computation
// and three atomic adds.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "metrics/counters.hpp"
#include "metrics/exposition.hpp"

namespace pos::metrics {

class HttpMetrics {
public:
    struct Route {
        std::string method;
        std::string pattern;  // as in the route table: /api/v1/products/:id
    };
    // A request no route matched (404s, trailing-slash redirects).
    static constexpr size_t kUnmatched = static_cast<size_t>(-1);
    static constexpr std::string_view kUnmatchedLabel = "unmatched";

    // routes: in the route table's numbering (Engine::Routes).
    explicit HttpMetrics(std::vector<Route> routes);

    // Whether the request was answered, refused (its own or the moment's doing: bad input, not
    // found, throttled) or failed by a fault of ours (or of the database).
    enum class Outcome : uint8_t { Ok, Refused, Fault };
    static constexpr size_t kOutcomes = 3;

    // method is only read for unmatched requests: a matched route has its own.
    void Observe(size_t route, std::string_view method, int status, Outcome outcome,
                 std::chrono::nanoseconds took) noexcept {
        const size_t series = SeriesOf(route, method) * kClasses + ClassOf(status);
        latency_.Observe(series, took);
        requests_.Add(series * kOutcomes + static_cast<size_t>(outcome), 1);
    }

    // pos_http_requests_total (with outcome) and pos_http_request_duration_seconds; series never
    // observed are left out.
    void Write(TextWriter& w) const;

private:
    static constexpr size_t kClasses = 5;  // 1xx .. 5xx
    static constexpr std::string_view kMethods[] = {"GET",    "HEAD",    "POST",  "PUT",
                                                    "DELETE", "OPTIONS", "PATCH", "other"};
    static constexpr size_t kMethodCount = std::size(kMethods);

    static size_t ClassOf(int status) noexcept {
        // Anything outside 100..599 goes out as a 500.
        return status >= 100 && status < 600 ? static_cast<size_t>(status / 100 - 1) : kClasses - 1;
    }
    static size_t MethodIndex(std::string_view method) noexcept {
        for (size_t i = 0; i + 1 < kMethodCount; ++i)
            if (method == kMethods[i]) return i;
        return kMethodCount - 1;
    }
    size_t SeriesOf(size_t route, std::string_view method) const noexcept {
        return route < routes_.size() ? route : routes_.size() + MethodIndex(method);
    }

    std::vector<Route> routes_;
    Histogram latency_;
    StripedCounters requests_;  // per latency series, then outcome
};

}  // namespace pos::metrics
