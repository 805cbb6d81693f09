/*
 * Gathers figures about the running process and its build and writes them as metric families to
 * the TextWriter it is given. The process figures come from /proc and from system calls and are
 * taken anew on each call, while the start time and the compiler text are kept in function statics
 * after first use. A source that cannot be read yields a fallback number, not an error.
 */
#include "metrics/process.hpp"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#ifndef POS_BUILD_REVISION
// Used only when the build defines none; a definition must be a string, since it becomes a label
// value.
#define POS_BUILD_REVISION "unknown"
#endif
#ifndef POS_BUILD_TYPE
#define POS_BUILD_TYPE "unknown"
#endif

namespace pos::metrics {
namespace {

// A file that cannot be opened gives an empty string, which the callers then parse as missing
// fields.
std::string ReadFile(const char* path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Descriptors open now, the one this count reads through left out.
int OpenFds() {
    DIR* d = ::opendir("/proc/self/fd");
    if (!d) return -1;
    const int own = ::dirfd(d);
    int n = 0;
    while (const dirent* e = ::readdir(d)) {
        // Skips the "." and ".." entries, which are no descriptors.
        if (e->d_name[0] == '.') continue;
        int fd = -1;
        std::from_chars(e->d_name, e->d_name + std::char_traits<char>::length(e->d_name), fd);
        if (fd != own) ++n;
    }
    ::closedir(d);
    return n;
}

// Seconds since the epoch at which the process started: its start in clock ticks after boot
// (/proc/self/stat, field 22) plus the boot time (/proc/stat, btime).
double StartTime() {
    // Computed once, on the first call, since the start of a process does not change; a fallback
    // of 0 is kept just the same.
    static const double cached = [] {
        const std::string stat = ReadFile("/proc/self/stat");
        // The command name in field 2 may itself hold spaces and parentheses, so fields are
        // counted from the last closing one.
        const auto paren = stat.rfind(')');
        if (paren == std::string::npos) return 0.0;
        std::istringstream fields(stat.substr(paren + 2));
        std::string field;
        // The text after ") " begins at field 3 (state); starttime is field 22.
        for (int i = 3; i <= 22 && fields >> field; ++i) {
        }
        const double ticks = std::strtod(field.c_str(), nullptr);
        std::istringstream sys(ReadFile("/proc/stat"));
        std::string key;
        double btime = 0;
        while (sys >> key) {
            if (key == "btime") {
                sys >> btime;
                break;
            }
        }
        // With a btime of 1700000000, 12345 ticks and 100 ticks a second, the result is
        // 1700000123.45.
        return btime + ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }();
    return cached;
}

}  // namespace

void WriteProcess(TextWriter& w) {
    rusage ru{};
    ::getrusage(RUSAGE_SELF, &ru);
    // Seconds and microseconds are summed apart: 2.3 s user and 1.9 s system give 3 + 1200000 /
    // 1e6 = 4.2.
    const double cpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                       static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    w.Family("process_cpu_seconds_total", "counter", "Total user and system CPU time spent in seconds.");
    w.Sample("process_cpu_seconds_total", cpu);

    uint64_t pages_virtual = 0, pages_resident = 0;
    // The first two fields are total and resident size in pages, hence the multiplication below;
    // 2560 pages of 4096 bytes are 10485760. An unreadable file leaves both at 0.
    std::istringstream(ReadFile("/proc/self/statm")) >> pages_virtual >> pages_resident;
    const auto page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
    w.Family("process_resident_memory_bytes", "gauge", "Resident memory size in bytes.");
    w.Sample("process_resident_memory_bytes", pages_resident * page);
    w.Family("process_virtual_memory_bytes", "gauge", "Virtual memory size in bytes.");
    w.Sample("process_virtual_memory_bytes", pages_virtual * page);

    w.Family("process_open_fds", "gauge", "Number of open file descriptors.");
    // Goes through double because OpenFds returns -1 when the directory cannot be opened.
    w.Sample("process_open_fds", static_cast<double>(OpenFds()));
    rlimit fds{};
    ::getrlimit(RLIMIT_NOFILE, &fds);
    w.Family("process_max_fds", "gauge", "Maximum number of open file descriptors.");
    w.Sample("process_max_fds", static_cast<double>(fds.rlim_cur));

    w.Family("process_start_time_seconds", "gauge", "Start time of the process since unix epoch in seconds.");
    w.Sample("process_start_time_seconds", StartTime());
}

void WriteBuildInfo(TextWriter& w) {
#if defined(__clang__)
    static const std::string compiler = "clang " __clang_version__;
#elif defined(__GNUC__)
    static const std::string compiler = "gcc " __VERSION__;
#else
    static const std::string compiler = "unknown";
#endif
    w.Family("pos_build_info", "gauge", "Always 1; the labels say which build is running.");
    w.Sample("pos_build_info",
             {{"revision", POS_BUILD_REVISION}, {"build_type", POS_BUILD_TYPE}, {"compiler", compiler}},
             uint64_t{1});
}

}  // namespace pos::metrics
