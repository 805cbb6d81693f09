#include "app/orphan_sweeper.hpp"

#include <signal.h>

#include "logger/logger.hpp"

namespace pos::app {

OrphanSweeper::OrphanSweeper(std::function<Result<int>(int)> sweep, std::chrono::milliseconds every)
    : sweep_(std::move(sweep)), every_(every) {
    // The stop signals are for the thread that waits for them.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    thread_ = std::thread([this] { Loop(); });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

OrphanSweeper::~OrphanSweeper() {
    {
        std::lock_guard lock(mu_);
        stopping_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

bool OrphanSweeper::WaitFor(std::chrono::milliseconds d) {
    std::unique_lock lock(mu_);
    return !cv_.wait_for(lock, d, [this] { return stopping_; });
}

void OrphanSweeper::Loop() {
    bool failing = false;
    while (WaitFor(every_)) {
        for (;;) {
            auto swept = sweep_(kBatch);
            if (!swept) {
                // Logged when it starts failing, not at every pass of an outage.
                if (!failing) logger::NonContext().Errorf(&swept.error(), "failed to sweep failed uploads");
                failing = true;
                break;
            }
            failing = false;
            if (*swept < kBatch || !WaitFor(std::chrono::milliseconds(20))) break;
        }
    }
}

}  // namespace pos::app
