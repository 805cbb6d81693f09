#include "app/key_purger.hpp"

#include <signal.h>

#include "logger/logger.hpp"

namespace pos::app {

KeyPurger::KeyPurger(http::IdempotencyStore& store, std::chrono::milliseconds every)
    : store_(store), every_(every) {
    // The stop signals are for the thread that waits for them.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    thread_ = std::thread([this] { Loop(); });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

KeyPurger::~KeyPurger() {
    {
        std::lock_guard lock(mu_);
        stopping_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

bool KeyPurger::WaitFor(std::chrono::milliseconds d) {
    std::unique_lock lock(mu_);
    return !cv_.wait_for(lock, d, [this] { return stopping_; });
}

void KeyPurger::Loop() {
    bool failing = false;
    while (WaitFor(every_)) {
        // Batch after batch while full ones come back, with a pause between them.
        for (;;) {
            auto deleted = store_.PurgeExpired(kBatch);
            if (!deleted) {
                // Logged when it starts failing, not at every pass of an outage.
                if (!failing)
                    logger::NonContext().Errorf(&deleted.error(), "failed to purge expired idempotency keys");
                failing = true;
                break;
            }
            failing = false;
            if (*deleted < kBatch || !WaitFor(std::chrono::milliseconds(20))) break;
        }
    }
}

}  // namespace pos::app
