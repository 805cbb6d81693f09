#pragma once
// Stackful fibers run on the I/O threads' event loops. Handler code stays straight-line: where it
// would block (a database reply, a bcrypt round), the fiber parks and its thread serves other
// requests meanwhile. Outside a fiber every call here degrades to plain blocking behaviour, so
// tests, tools and worker threads use the same code paths unchanged.
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace boost::asio {
class io_context;
}

namespace pos::fiber {

struct Fiber;

using Clock = std::chrono::steady_clock;
inline constexpr Clock::time_point kForever = Clock::time_point::max();

// State that belongs to one request rather than to the thread that happens to run it.
struct Locals {
    void* db_tx = nullptr;
    const void* db_tx_pool = nullptr;
    // When the request must have been answered; every wait on the database ends here at the latest.
    Clock::time_point deadline = kForever;
    // Set when a database call of this request failed because the database could not be reached
    // or did not answer in time: the request is then answered as unavailable, whatever it chose,
    // and its error lines are left to the pool's own report.
    bool db_unavailable = false;
    // The request's correlation id, for lines logged below the request's own logger (the pool's).
    std::string correlation_id;
};

// The running fiber's locals, or the calling thread's outside fibers.
Locals& CurrentLocals();

bool InFiber();
Fiber* Current();
// True when f runs on the same event loop as the calling fiber: waking it needs no other thread.
bool SameLoop(const Fiber* f);

// Runs body in a new fiber on the calling thread, which must be running ctx. Called from inside
// a fiber, the start is queued on ctx instead of nesting. Exceptions escaping body are logged.
void Start(boost::asio::io_context& ctx, std::function<void()> body);

// Parks the running fiber until Wake(f) is called (from any thread, before or after the park:
// the resumption is queued on the fiber's own loop, which runs it only once the fiber is parked).
void Park();
void Wake(Fiber* f);

// Park with a limit, in a fiber only: true when woken, false when `until` came first (at once if
// it has passed). After false, a Wake already on its way still arrives and resumes the next park:
// the caller must either withdraw what would send it or Park() once more to take it.
bool ParkUntil(Clock::time_point until);

// The I/O threads' wait sets a long-lived descriptor is in, kept by its owner. An entry stays,
// disarmed, when the descriptor is next waited on elsewhere, so every wait costs one epoll_ctl
// on whichever thread it runs, also for a database connection that moves between threads.
struct FdRegistration {
    std::vector<int> epoll_fds;
};

inline constexpr int kReadable = 1;
inline constexpr int kWritable = 2;

// Waits until fd is ready for any of `events` (kReadable, kWritable), or has failed: parks inside
// a fiber, poll(2) otherwise. False when `until` came first. The descriptor must stay open until
// the owner of reg is done with it.
bool WaitFd(int fd, FdRegistration& reg, int events, Clock::time_point until = kForever);
// True when reg is in the calling thread's wait set, so waiting on it needs no re-registration.
bool RegisteredHere(const FdRegistration& reg);

// Runs CPU-heavy work on a shared pool of threads while the fiber is parked; inline outside fibers.
void RunBlocking(const std::function<void()>& fn);

}  // namespace pos::fiber
