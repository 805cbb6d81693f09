/*
 * Turns the request counters and latency histograms into Prometheus text. The constructor sizes
 * both stores from the route table, and Write reads each of them once, picks the series whose
 * histogram has a count, then emits the counter family and after it the histogram family. Both
 * families walk the same picked list, so their series come out in the same order.
 */
#include "metrics/http_metrics.hpp"

namespace pos::metrics {

// The sizes read routes_ after the move into it, so routes_ has to stay declared before the two
// stores. Ten routes give (10 + 8) * 5 = 90 histograms and 90 * 3 = 270 counters.
HttpMetrics::HttpMetrics(std::vector<Route> routes)
    : routes_(std::move(routes)),
      latency_(kRequestBuckets, (routes_.size() + kMethodCount) * kClasses),
      requests_((routes_.size() + kMethodCount) * kClasses * kOutcomes) {}

void HttpMetrics::Write(TextWriter& w) const {
    static constexpr std::string_view kClassLabels[kClasses] = {"1xx", "2xx", "3xx", "4xx", "5xx"};
    static constexpr std::string_view kOutcomeLabels[kOutcomes] = {"ok", "refused", "fault"};
    const auto snaps = latency_.Read();
    const auto counts = requests_.Read();
    struct Series {
        std::string_view route, method, status_class;
        const Histogram::Snapshot* snap;
        size_t index;
    };
    std::vector<Series> seen;
    for (size_t i = 0; i < snaps.size(); ++i) {
        if (snaps[i].count == 0) continue;
        // Undoes the index built in Observe. With ten routes, i = 57 gives slot 11 and class 2
        // (3xx); slot 11 lies past the routes, so it is an unmatched request with kMethods[1],
        // HEAD.
        const size_t slot = i / kClasses;
        const bool matched = slot < routes_.size();
        seen.push_back({matched ? std::string_view(routes_[slot].pattern) : kUnmatchedLabel,
                        matched ? std::string_view(routes_[slot].method) : kMethods[slot - routes_.size()],
                        kClassLabels[i % kClasses], &snaps[i], i});
    }
    w.Family("pos_http_requests_total", "counter",
             "HTTP requests answered, by route pattern, method, status class and outcome.");
    for (const auto& s : seen)
        for (size_t o = 0; o < kOutcomes; ++o)
            if (const uint64_t n = counts[s.index * kOutcomes + o])
                w.Sample("pos_http_requests_total",
                         {{"route", s.route},
                          {"method", s.method},
                          {"status_class", s.status_class},
                          {"outcome", kOutcomeLabels[o]}},
                         n);
    w.Family("pos_http_request_duration_seconds", "histogram",
             "Time from a request's dispatch to its answer, by route pattern, method and status class.");
    for (const auto& s : seen)
        w.HistogramSeries("pos_http_request_duration_seconds",
                          {{"route", s.route}, {"method", s.method}, {"status_class", s.status_class}},
                          latency_.Bounds(), *s.snap);
}

}  // namespace pos::metrics
