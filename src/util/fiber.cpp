#include "util/fiber.hpp"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/context/fiber.hpp>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "logger/logger.hpp"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#define POS_FIBER_ASAN 1
#endif

namespace pos::fiber {
namespace asio = boost::asio;
namespace ctx = boost::context;

namespace {

// Request handling needs little stack, but JSON nesting up to the binder's limit recurses;
// sanitizers multiply frame sizes. Untouched pages cost no memory.
#if defined(POS_FIBER_ASAN)
constexpr size_t kStackSize = 4u << 20;
#else
constexpr size_t kStackSize = 1u << 20;
#endif
constexpr size_t kCachedStacks = 64;  // per thread

size_t PageSize() {
    static const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    return page;
}

// Stacks are reused per thread (mmap + guard page per request would cost two syscalls and page
// faults each time). Below each stack is a PROT_NONE guard page, so an overflow faults.
struct StackCache {
    std::vector<void*> free;
    ~StackCache() {
        for (void* base : free) ::munmap(base, kStackSize + PageSize());
    }
};
thread_local StackCache t_stacks;

class PooledStack {
public:
    explicit PooledStack(const void** bottom) : bottom_(bottom) {}
    ctx::stack_context allocate() {
        void* base = nullptr;
        if (!t_stacks.free.empty()) {
            base = t_stacks.free.back();
            t_stacks.free.pop_back();
        } else {
            base = ::mmap(nullptr, kStackSize + PageSize(), PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            if (base == MAP_FAILED) throw std::bad_alloc();
            ::mprotect(base, PageSize(), PROT_NONE);
        }
        ctx::stack_context sc;
        sc.size = kStackSize;
        sc.sp = static_cast<char*>(base) + PageSize() + kStackSize;
        *bottom_ = static_cast<char*>(base) + PageSize();
        return sc;
    }
    void deallocate(ctx::stack_context& sc) noexcept {
        void* base = static_cast<char*>(sc.sp) - kStackSize - PageSize();
        if (t_stacks.free.size() < kCachedStacks) {
            t_stacks.free.push_back(base);
        } else {
            ::munmap(base, kStackSize + PageSize());
        }
    }

private:
    const void** bottom_;
};

thread_local Fiber* t_current = nullptr;
thread_local Locals t_thread_locals;

}  // namespace

struct Fiber {
    ctx::fiber self;    // resumes the fiber while it is parked
    ctx::fiber caller;  // returns to the event loop while the fiber runs
    asio::io_context* loop = nullptr;
    std::function<void()> body;
    Locals locals;
    bool done = false;
    // ParkUntil's timer, made on first use. Its handler reaches the fiber through `handle`,
    // which is cleared when the fiber ends: an expiry already queued then finds nobody.
    std::unique_ptr<asio::steady_timer> timer;
    std::shared_ptr<Fiber*> handle;
    uint64_t timed_parks = 0;  // numbers each timed park
    uint64_t timed_park = 0;   // the one under way, 0 when none
    bool timed_out = false;
    bool fd_wait_expired = false;        // WaitFd's deadline came first (set by the poller's sweep)
    const void* stack_bottom = nullptr;  // lowest usable byte, for the sanitizer's bookkeeping
#if defined(POS_FIBER_ASAN)
    void* fake_stack = nullptr;
    const void* loop_stack_bottom = nullptr;
    size_t loop_stack_size = 0;
#endif
};

namespace {

// Switches from the loop into f and back once f parks or ends; f is freed when it has ended.
void Resume(Fiber* f) {
    Fiber* outer = t_current;
    t_current = f;
#if defined(POS_FIBER_ASAN)
    void* fake = nullptr;
    __sanitizer_start_switch_fiber(&fake, f->stack_bottom, kStackSize);
#endif
    f->self = std::move(f->self).resume();
#if defined(POS_FIBER_ASAN)
    __sanitizer_finish_switch_fiber(fake, nullptr, nullptr);
#endif
    t_current = outer;
    if (f->done) {
        if (f->handle) *f->handle = nullptr;
        delete f;
    }
}

void LogEscaped(std::string_view where, const char* what) {
    logger::NonContext().Error(fmt::format("{}: uncaught exception: {}", where, what));
}

ctx::fiber MakeFiber(Fiber* f, PooledStack& alloc) {
    return ctx::fiber(std::allocator_arg, alloc, [f](ctx::fiber&& caller) {
        f->caller = std::move(caller);
#if defined(POS_FIBER_ASAN)
        __sanitizer_finish_switch_fiber(nullptr, &f->loop_stack_bottom, &f->loop_stack_size);
#endif
        try {
            f->body();
        } catch (const ctx::detail::forced_unwind&) {
            throw;  // Boost.Context unwinding a fiber's stack: must pass
        } catch (const std::exception& e) {
            LogEscaped("fiber", e.what());
        } catch (...) {
            LogEscaped("fiber", "not a std::exception");
        }
        f->body = nullptr;  // captured state dies on the fiber, before the switch back
        f->done = true;
#if defined(POS_FIBER_ASAN)
        __sanitizer_start_switch_fiber(nullptr, f->loop_stack_bottom, f->loop_stack_size);
#endif
        return std::move(f->caller);
    });
}

void Launch(asio::io_context& loop, std::function<void()> body) {
    auto* f = new Fiber;
    f->loop = &loop;
    f->body = std::move(body);
    PooledStack alloc(&f->stack_bottom);
    try {
        f->self = MakeFiber(f, alloc);
    } catch (...) {
        // No stack to be had: run the body on the loop itself, where every wait blocks.
        auto run = std::move(f->body);
        delete f;
        try {
            run();
        } catch (const std::exception& e) {
            LogEscaped("fiber", e.what());
        } catch (...) {
            LogEscaped("fiber", "not a std::exception");
        }
        return;
    }
    Resume(f);
}

}  // namespace

Locals& CurrentLocals() { return t_current ? t_current->locals : t_thread_locals; }

bool InFiber() { return t_current != nullptr; }

Fiber* Current() { return t_current; }

bool SameLoop(const Fiber* f) { return t_current && f && f->loop == t_current->loop; }

void Start(asio::io_context& loop, std::function<void()> body) {
    if (t_current) {
        asio::post(loop, [&loop, b = std::move(body)]() mutable { Launch(loop, std::move(b)); });
        return;
    }
    Launch(loop, std::move(body));
}

void Park() {
    Fiber* f = t_current;
    if (!f) return;
#if defined(POS_FIBER_ASAN)
    __sanitizer_start_switch_fiber(&f->fake_stack, f->loop_stack_bottom, f->loop_stack_size);
#endif
    f->caller = std::move(f->caller).resume();
#if defined(POS_FIBER_ASAN)
    __sanitizer_finish_switch_fiber(f->fake_stack, &f->loop_stack_bottom, &f->loop_stack_size);
#endif
}

void Wake(Fiber* f) {
    asio::post(*f->loop, [f] { Resume(f); });
}

bool ParkUntil(Clock::time_point until) {
    Fiber* f = t_current;
    if (!f) return false;
    if (until == kForever) {
        Park();
        return true;
    }
    if (Clock::now() >= until) return false;
    if (!f->timer) {
        f->timer = std::make_unique<asio::steady_timer>(*f->loop);
        f->handle = std::make_shared<Fiber*>(f);
    }
    const uint64_t n = ++f->timed_parks;
    f->timed_park = n;
    f->timed_out = false;
    f->timer->expires_at(until);
    f->timer->async_wait([h = f->handle, n](const boost::system::error_code& ec) {
        Fiber* parked = *h;
        // Runs on the fiber's loop, as every resumption does: if the fiber is still in park n,
        // nothing else has resumed it.
        if (ec || !parked || parked->timed_park != n) return;
        parked->timed_out = true;
        Resume(parked);
    });
    Park();
    f->timed_park = 0;
    if (!f->timed_out) f->timer->cancel();
    return !f->timed_out;
}

namespace {

bool PollBlocking(int fd, int events, Clock::time_point until) {
    pollfd p{fd,
             static_cast<short>(((events & kReadable) ? POLLIN : 0) | ((events & kWritable) ? POLLOUT : 0)),
             0};
    for (;;) {
        int timeout = -1;
        if (until != kForever) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
            if (left <= 0) return false;
            timeout = static_cast<int>(std::min<int64_t>(left, 1 << 30));
        }
        int n = ::poll(&p, 1, timeout);
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) return true;  // let the caller's next call report the fault
    }
}

// Database sockets of one I/O thread sit in a private epoll set, itself watched by the thread's
// event loop. Registrations are one-shot and carry the waiting fiber, so a wait costs a single
// epoll_ctl, no event can name a fiber that is not waiting, and a socket may be used from any
// thread: it is added to each thread's set once and re-armed there (a fired one-shot entry
// reports nothing, so the entries it left in other sets stay quiet).
// The waits' deadlines share one timer per thread, set for the earliest and left running when
// that wait ends: deadlines come later and later (each request's own), so a wait seldom has to
// move it, and a wait that ends costs no timer work at all.
class Poller {
public:
    explicit Poller(asio::io_context& loop) : loop_(&loop), watch_(loop), timer_(loop) {
        fd_ = ::epoll_create1(EPOLL_CLOEXEC);
        if (fd_ < 0) return;
        boost::system::error_code ec;
        watch_.assign(fd_, ec);
        if (ec) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~Poller() {
        boost::system::error_code ec;
        watch_.close(ec);  // closes fd_
    }
    bool Usable(const asio::io_context& loop) const { return fd_ >= 0 && loop_ == &loop; }
    int Fd() const { return fd_; }

    bool Arm(int fd, FdRegistration& reg, Fiber* f, int events) {
        epoll_event ev{};
        ev.events =
            EPOLLONESHOT | ((events & kReadable) ? EPOLLIN : 0u) | ((events & kWritable) ? EPOLLOUT : 0u);
        ev.data.ptr = f;
        auto& sets = reg.epoll_fds;
        if (auto here = std::find(sets.begin(), sets.end(), fd_); here != sets.end()) {
            if (::epoll_ctl(fd_, EPOLL_CTL_MOD, fd, &ev) == 0) return Armed();
            if (errno != ENOENT) return false;
            sets.erase(here);  // the set it was in was closed and its number reused
        }
        if (::epoll_ctl(fd_, EPOLL_CTL_ADD, fd, &ev) != 0 &&
            (errno != EEXIST || ::epoll_ctl(fd_, EPOLL_CTL_MOD, fd, &ev) != 0))
            return false;
        sets.push_back(fd_);
        return Armed();
    }

    // Parks f, armed on fd, until fd is ready (true) or `until` comes (false).
    bool Wait(int fd, FdRegistration& reg, Fiber* f, Clock::time_point until) {
        auto entry = deadlines_.emplace(until, Waiting{f, fd, &reg});
        if (!timer_set_ || until < timer_at_) SetTimer(until);
        f->fd_wait_expired = false;
        Park();
        if (f->fd_wait_expired) return false;  // the sweep took the entry and disarmed fd
        deadlines_.erase(entry);
        return true;
    }

private:
    struct Waiting {
        Fiber* fiber;
        int fd;
        FdRegistration* reg;
    };

    bool Armed() {
        if (!watching_) Watch();
        return true;
    }

    // After a wait ran out of time: the descriptor leaves the set, so no later event can name
    // the fiber (the entry is still armed).
    void Disarm(int fd, FdRegistration& reg) {
        auto& sets = reg.epoll_fds;
        if (auto here = std::find(sets.begin(), sets.end(), fd_); here != sets.end()) {
            ::epoll_ctl(fd_, EPOLL_CTL_DEL, fd, nullptr);
            sets.erase(here);
        }
    }

    void SetTimer(Clock::time_point at) {
        timer_set_ = true;
        timer_at_ = at;
        const uint64_t generation = ++timer_generation_;
        timer_.expires_at(at);
        timer_.async_wait([this, generation](const boost::system::error_code& ec) {
            if (ec || generation != timer_generation_) return;  // moved to an earlier time
            timer_set_ = false;
            Sweep();
        });
    }

    // Resumes the waits whose deadline has come, each with its descriptor out of the set first.
    void Sweep() {
        const auto now = Clock::now();
        std::vector<Fiber*> expired;
        while (!deadlines_.empty() && deadlines_.begin()->first <= now) {
            const Waiting w = deadlines_.begin()->second;
            deadlines_.erase(deadlines_.begin());
            Disarm(w.fd, *w.reg);
            w.fiber->fd_wait_expired = true;
            expired.push_back(w.fiber);
        }
        if (!deadlines_.empty() && !timer_set_) SetTimer(deadlines_.begin()->first);
        for (Fiber* f : expired) Resume(f);
    }

    void Watch() {
        watching_ = true;
        watch_.async_wait(asio::posix::stream_descriptor::wait_read,
                          [this](const boost::system::error_code& ec) {
                              watching_ = false;
                              if (ec) return;
                              Drain();
                          });
    }

    void Drain() {
        epoll_event events[64];
        for (;;) {
            int n = ::epoll_wait(fd_, events, 64, 0);
            if (n <= 0) break;
            for (int i = 0; i < n; ++i) Resume(static_cast<Fiber*>(events[i].data.ptr));
            if (n < 64) break;
        }
        // Edge-triggered outside: anything ready after the drain raises a fresh edge, which
        // the loop sees at its next poll, by when this wait is queued again.
        if (!watching_) Watch();
    }

    asio::io_context* loop_;
    asio::posix::stream_descriptor watch_;
    int fd_ = -1;
    bool watching_ = false;
    std::multimap<Clock::time_point, Waiting> deadlines_;
    asio::steady_timer timer_;
    Clock::time_point timer_at_{};
    bool timer_set_ = false;
    uint64_t timer_generation_ = 0;
};

thread_local std::unique_ptr<Poller> t_poller;

// Threads for CPU-bound work handed over by fibers.
class BlockingPool {
public:
    void Submit(std::function<void()> job) {
        std::unique_lock lock(mu_);
        if (threads_.empty()) {
            unsigned n = std::max(2u, std::thread::hardware_concurrency());
            for (unsigned i = 0; i < n; ++i) threads_.emplace_back([this] { Run(); });
        }
        jobs_.push_back(std::move(job));
        lock.unlock();
        cv_.notify_one();
    }
    ~BlockingPool() {
        {
            std::lock_guard lock(mu_);
            stop_ = true;
        }
        cv_.notify_all();
        for (auto& t : threads_) t.join();
    }

private:
    void Run() {
        for (;;) {
            std::unique_lock lock(mu_);
            cv_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
            if (jobs_.empty()) return;
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
        }
    }

    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    bool stop_ = false;
};

BlockingPool& Blocking() {
    static BlockingPool pool;
    return pool;
}

}  // namespace

bool WaitFd(int fd, FdRegistration& reg, int events, Clock::time_point until) {
    Fiber* f = t_current;
    if (!f) return PollBlocking(fd, events, until);
    if (Clock::now() >= until) return false;
    if (!t_poller || !t_poller->Usable(*f->loop)) t_poller = std::make_unique<Poller>(*f->loop);
    if (!t_poller->Arm(fd, reg, f, events)) return PollBlocking(fd, events, until);
    if (until == kForever) {
        Park();
        return true;
    }
    return t_poller->Wait(fd, reg, f, until);
}

bool RegisteredHere(const FdRegistration& reg) {
    return t_current && t_poller &&
           std::find(reg.epoll_fds.begin(), reg.epoll_fds.end(), t_poller->Fd()) != reg.epoll_fds.end();
}

void RunBlocking(const std::function<void()>& fn) {
    Fiber* f = t_current;
    if (!f) return fn();
    std::exception_ptr error;
    Blocking().Submit([&fn, &error, f] {
        try {
            fn();
        } catch (...) {
            error = std::current_exception();
        }
        Wake(f);
    });
    Park();
    if (error) std::rethrow_exception(error);
}

}  // namespace pos::fiber
