#pragma once
// Deletes expired idempotency keys in the background, in small batches, so that neither a long
// delete nor its locks stand in the way of requests.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "http/idempotency.hpp"

namespace pos::app {

class KeyPurger {
public:
    static constexpr int kBatch = 500;
    // The first pass comes `every` after the start.
    KeyPurger(http::IdempotencyStore& store, std::chrono::milliseconds every);
    ~KeyPurger();  // stops, waiting for a batch under way
    KeyPurger(const KeyPurger&) = delete;
    KeyPurger& operator=(const KeyPurger&) = delete;

private:
    void Loop();
    bool WaitFor(std::chrono::milliseconds d);  // false once stopping

    http::IdempotencyStore& store_;
    std::chrono::milliseconds every_;
    std::mutex mu_;
    std::condition_variable cv_;
    bool stopping_ = false;
    std::thread thread_;  // last: it uses everything above
};

}  // namespace pos::app
