/*
 * Backs the striped counters and the histograms laid out on top of them. A thread gets a stripe
 * number once, the stripe's memory is installed on first use, and reads add up whatever stripes
 * exist. A read does not stop writers, so counters in one result may be from slightly different
 * moments.
 */
#include "metrics/counters.hpp"

#include <algorithm>
#include <cmath>

namespace pos::metrics {

size_t StripedCounters::StripeIndex() noexcept {
    static std::atomic<size_t> next{0};
    // Numbers are handed out in turn and wrap: the 65th thread shares stripe 0 with the first.
    thread_local const size_t index = next.fetch_add(1, std::memory_order_relaxed) % kStripes;
    return index;
}

StripedCounters::StripedCounters(size_t n)
    : n_(n), lines_(std::max<size_t>(1, (n + kPerLine - 1) / kPerLine)) {}

StripedCounters::~StripedCounters() {
    for (auto& s : stripes_) delete[] s.load(std::memory_order_acquire);
}

StripedCounters::Line* StripedCounters::Allocate(size_t stripe) noexcept {
    // Once per stripe: the first thread to use it installs it, a racing one takes the winner's.
    Line* fresh = new Line[lines_];
    for (size_t i = 0; i < lines_; ++i)
        for (auto& v : fresh[i].v) v.store(0, std::memory_order_relaxed);
    Line* expected = nullptr;
    // Release publishes the zeroed counters along with the pointer. On failure, expected receives
    // the pointer already installed.
    if (stripes_[stripe].compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) return fresh;
    delete[] fresh;
    return expected;
}

std::vector<uint64_t> StripedCounters::Read() const {
    std::vector<uint64_t> out(n_, 0);
    for (const auto& s : stripes_) {
        const Line* lines = s.load(std::memory_order_acquire);
        if (!lines) continue;
        for (size_t i = 0; i < n_; ++i)
            out[i] += lines[i / kPerLine].v[i % kPerLine].load(std::memory_order_relaxed);
    }
    return out;
}

Histogram::Histogram(std::span<const double> bounds, size_t series)
    : bounds_(bounds.begin(), bounds.end()),
      series_(series),
      stride_(bounds.size() + 2),
      counts_(series * (bounds.size() + 2)) {
    for (double b : bounds_) bounds_ns_.push_back(static_cast<int64_t>(std::llround(b * 1e9)));
}

std::vector<Histogram::Snapshot> Histogram::Read() const {
    const auto raw = counts_.Read();
    std::vector<Snapshot> out(series_);
    for (size_t s = 0; s < series_; ++s) {
        const uint64_t* c = raw.data() + s * stride_;
        auto& snap = out[s];
        snap.cumulative.resize(bounds_.size() + 1);
        uint64_t running = 0;
        // Buckets are stored separately and summed here: 2, 3, 1 becomes 2, 5, 6. The count is the
        // last running total, so it always equals the +Inf bucket.
        for (size_t b = 0; b <= bounds_.size(); ++b) snap.cumulative[b] = running += c[b];
        snap.count = running;
        snap.sum_seconds = static_cast<double>(c[bounds_.size() + 1]) / 1e9;
    }
    return out;
}

}  // namespace pos::metrics
