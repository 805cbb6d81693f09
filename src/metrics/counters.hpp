#pragma once
// Counters and histograms cheap enough for every request: each thread adds to a stripe of its
// own (an uncontended atomic on a cache line nobody else writes), and a scrape sums the stripes.
// No locks, and no allocation after a stripe's first use.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace pos::metrics {

// n counters, striped per thread.
class StripedCounters {
public:
    explicit StripedCounters(size_t n);
    ~StripedCounters();
    StripedCounters(const StripedCounters&) = delete;
    StripedCounters& operator=(const StripedCounters&) = delete;

    void Add(size_t i, uint64_t v) noexcept { Slot(Stripe(), i).fetch_add(v, std::memory_order_relaxed); }
    // The sums over all stripes, counter by counter.
    std::vector<uint64_t> Read() const;
    size_t Size() const { return n_; }

    // Threads beyond this share stripes (still exact, only no longer uncontended).
    static constexpr size_t kStripes = 64;

private:
    struct alignas(64) Line {
        std::atomic<uint64_t> v[8];
    };
    static constexpr size_t kPerLine = 8;

    Line* Stripe() noexcept {
        Line* s = stripes_[StripeIndex()].load(std::memory_order_acquire);
        return s ? s : Allocate(StripeIndex());
    }
    static std::atomic<uint64_t>& Slot(Line* stripe, size_t i) noexcept {
        return stripe[i / kPerLine].v[i % kPerLine];
    }
    static size_t StripeIndex() noexcept;
    Line* Allocate(size_t stripe) noexcept;

    size_t n_;
    size_t lines_;
    std::atomic<Line*> stripes_[kStripes] = {};
};

// Latency histograms with bucket bounds fixed when made, one per series (a label combination
// known up front). Durations are kept in nanoseconds.
class Histogram {
public:
    // bounds: ascending upper bounds in seconds; +Inf is implied.
    Histogram(std::span<const double> bounds, size_t series = 1);

    void Observe(size_t series, std::chrono::nanoseconds d) noexcept {
        const int64_t ns = d.count() < 0 ? 0 : d.count();
        size_t b = 0;
        while (b < bounds_ns_.size() && ns > bounds_ns_[b]) ++b;
        const size_t base = series * stride_;
        counts_.Add(base + b, 1);
        if (ns) counts_.Add(base + bounds_ns_.size() + 1, static_cast<uint64_t>(ns));
    }
    void Observe(std::chrono::nanoseconds d) noexcept { Observe(0, d); }

    struct Snapshot {
        std::vector<uint64_t> cumulative;  // per bound, then +Inf (= count)
        uint64_t count = 0;
        double sum_seconds = 0;
    };
    // Every series, read in one pass.
    std::vector<Snapshot> Read() const;
    const std::vector<double>& Bounds() const { return bounds_; }
    size_t Series() const { return series_; }

private:
    std::vector<double> bounds_;
    std::vector<int64_t> bounds_ns_;
    size_t series_;
    size_t stride_;  // buckets, +Inf, sum
    StripedCounters counts_;
};

// Bucket bounds in seconds.
inline constexpr double kRequestBuckets[] = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                             0.1,    0.25,  0.5,    1,     2.5,  5,     10};
inline constexpr double kDatabaseBuckets[] = {0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005, 0.01,
                                              0.025,  0.05,    0.1,    0.25,  0.5,    1,     5};

}  // namespace pos::metrics
