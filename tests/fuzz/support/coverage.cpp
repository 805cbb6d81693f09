// Coverage for libFuzzer from g++. g++ has no -fsanitize=fuzzer; it instruments with
// -fsanitize-coverage=trace-pc,trace-cmp instead, which calls __sanitizer_cov_trace_pc() at every
// basic block. This turns those calls into the inline 8-bit counters libFuzzer reads: each counter
// stands for a pair of consecutive blocks (an edge, hashed), as AFL counts them. libFuzzer's own
// __sanitizer_cov_trace_pc, which only refuses, is weakened at link time so this one is used. The
// trace-cmp hooks are libFuzzer's own.
#include <cstddef>
#include <cstdint>

extern "C" void __sanitizer_cov_8bit_counters_init(uint8_t* start, uint8_t* stop);
extern "C" void __sanitizer_cov_pcs_init(const uintptr_t* start, const uintptr_t* stop);

namespace {

constexpr size_t kCounters = 1 << 18;
uint8_t g_counters[kCounters];
// libFuzzer wants a PC for each counter; the counter's index serves (flags 0: not a function entry).
uintptr_t g_pcs[2 * kCounters];
thread_local uintptr_t t_previous = 0;

__attribute__((constructor)) void Register() {
    for (size_t i = 0; i < kCounters; ++i) g_pcs[2 * i] = i + 1;
    __sanitizer_cov_8bit_counters_init(g_counters, g_counters + kCounters);
    __sanitizer_cov_pcs_init(g_pcs, g_pcs + 2 * kCounters);
}

}  // namespace

extern "C" __attribute__((no_sanitize("address", "undefined"))) void __sanitizer_cov_trace_pc() {
    auto pc = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
    uintptr_t here = (pc >> 4) ^ (pc << 7);
    g_counters[(here ^ t_previous) & (kCounters - 1)]++;
    t_previous = here >> 1;
}

// g++ also traces floating-point comparisons, which libFuzzer has no use for.
extern "C" void __sanitizer_cov_trace_cmpf(float, float) {}
extern "C" void __sanitizer_cov_trace_cmpd(double, double) {}
