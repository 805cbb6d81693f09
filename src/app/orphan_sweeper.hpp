#pragma once
// Removes the objects of failed uploads in the background (FileProcessor::SweepOrphans), in
// small batches. Every server runs one; the rows they take are leased, so they never share one.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "util/error.hpp"

namespace pos::app {

class OrphanSweeper {
public:
    static constexpr int kBatch = 100;
    // `sweep(limit)` sweeps up to limit keys and says how many it took. The first pass comes
    // `every` after the start.
    OrphanSweeper(std::function<Result<int>(int)> sweep, std::chrono::milliseconds every);
    ~OrphanSweeper();  // stops, waiting for a batch under way
    OrphanSweeper(const OrphanSweeper&) = delete;
    OrphanSweeper& operator=(const OrphanSweeper&) = delete;

private:
    void Loop();
    bool WaitFor(std::chrono::milliseconds d);  // false once stopping

    std::function<Result<int>(int)> sweep_;
    std::chrono::milliseconds every_;
    std::mutex mu_;
    std::condition_variable cv_;
    bool stopping_ = false;
    std::thread thread_;  // last: it uses everything above
};

}  // namespace pos::app
