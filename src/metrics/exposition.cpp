/*
 * Writes metrics as text into one growing buffer. Callers emit a family's header first and its
 * samples after it; each sample is a name with optional labels from Head, followed by a value and
 * a line feed. Histogram series are built from the same pieces.
 */
#include "metrics/exposition.hpp"

#include <fmt/format.h>

#include <cmath>

namespace pos::metrics {

void AppendEscaped(std::string& out, std::string_view value) {
    for (char c : value) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                out += c;
        }
    }
}

// NaN and the infinities are handled first because fmt would spell them "nan" and "inf".
void AppendNumber(std::string& out, double v) {
    if (std::isnan(v)) {
        out += "NaN";
    } else if (std::isinf(v)) {
        out += v > 0 ? "+Inf" : "-Inf";
    } else {
        fmt::format_to(std::back_inserter(out), "{}", v);
    }
}

void TextWriter::Family(std::string_view name, std::string_view type, std::string_view help) {
    fmt::format_to(std::back_inserter(out_), "# HELP {} {}\n# TYPE {} {}\n", name, help, name, type);
}

// Writes everything before the value, ending in a space. Without labels the braces are left out:
// "name " against "name{k="v"} ". An extra label with an empty name counts as none.
void TextWriter::Head(std::string_view name, Labels labels,
                      std::pair<std::string_view, std::string_view> extra) {
    out_ += name;
    if (labels.size() == 0 && extra.first.empty()) {
        out_ += ' ';
        return;
    }
    out_ += '{';
    bool first = true;
    auto add = [&](std::string_view k, std::string_view v) {
        if (!first) out_ += ',';
        first = false;
        out_ += k;
        out_ += "=\"";
        AppendEscaped(out_, v);
        out_ += '"';
    };
    for (const auto& [k, v] : labels) add(k, v);
    if (!extra.first.empty()) add(extra.first, extra.second);
    out_ += "} ";
}

void TextWriter::Sample(std::string_view name, Labels labels, double value) {
    Head(name, labels);
    AppendNumber(out_, value);
    out_ += '\n';
}

// Counts stay integers, since a double is exact only up to 2^53.
void TextWriter::Sample(std::string_view name, Labels labels, uint64_t value) {
    Head(name, labels);
    fmt::format_to(std::back_inserter(out_), "{}\n", value);
}

void TextWriter::HistogramSeries(std::string_view name, Labels labels, const std::vector<double>& bounds,
                                 const Histogram::Snapshot& snap) {
    const std::string bucket = std::string(name) + "_bucket";
    std::string le;
    // Runs one step past the last bound for the +Inf bucket, so snap.cumulative must hold
    // bounds.size() + 1 entries, as Histogram::Read produces. Bounds 0.1 and 0.5 give le values
    // 0.1, 0.5 and +Inf.
    for (size_t b = 0; b <= bounds.size(); ++b) {
        le.clear();
        AppendNumber(le, b < bounds.size() ? bounds[b] : INFINITY);
        Head(bucket, labels, {"le", le});
        fmt::format_to(std::back_inserter(out_), "{}\n", snap.cumulative[b]);
    }
    Head(std::string(name) + "_sum", labels);
    AppendNumber(out_, snap.sum_seconds);
    out_ += '\n';
    Head(std::string(name) + "_count", labels);
    fmt::format_to(std::back_inserter(out_), "{}\n", snap.count);
}

}  // namespace pos::metrics
