#pragma once
// The standard process_* figures, read from /proc when scraped, and the build-info gauge.
#include "metrics/exposition.hpp"

namespace pos::metrics {

void WriteProcess(TextWriter& w);
// pos_build_info{revision,build_type,compiler} 1
void WriteBuildInfo(TextWriter& w);

}  // namespace pos::metrics
