#pragma once
// Prometheus text exposition format 0.0.4.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "metrics/counters.hpp"

namespace pos::metrics {

inline constexpr std::string_view kContentType = "text/plain; version=0.0.4; charset=utf-8";

using Label = std::pair<std::string_view, std::string_view>;
using Labels = std::initializer_list<Label>;

class TextWriter {
public:
    // The HELP and TYPE lines of a family; its samples follow.
    void Family(std::string_view name, std::string_view type, std::string_view help);
    void Sample(std::string_view name, Labels labels, double value);
    void Sample(std::string_view name, Labels labels, uint64_t value);
    void Sample(std::string_view name, double value) { Sample(name, {}, value); }
    void Sample(std::string_view name, uint64_t value) { Sample(name, {}, value); }
    // The _bucket, _sum and _count samples of one histogram series.
    void HistogramSeries(std::string_view name, Labels labels, const std::vector<double>& bounds,
                         const Histogram::Snapshot& snap);

    const std::string& Text() const { return out_; }
    std::string Take() { return std::move(out_); }

private:
    void Head(std::string_view name, Labels labels, std::pair<std::string_view, std::string_view> extra = {});
    std::string out_;
};

// A label value with backslash, double quote and line feed escaped.
void AppendEscaped(std::string& out, std::string_view value);
// Go's strconv 'g'-style shortest form Prometheus reads back exactly; +Inf, -Inf and NaN spelled out.
void AppendNumber(std::string& out, double v);

}  // namespace pos::metrics
