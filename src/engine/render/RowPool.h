#pragma once

// Internal to the render library: a fixed set of worker threads that run the rows of a frame.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace lumaquill::render_detail {

// Runs the parts of one job at a time on its workers and the calling thread. Calls from several
// threads at once take turns (one job owns the workers until all its parts are done).
class RowPool {
public:
    // `threads` counts the calling thread: threads - 1 workers are started (at least none).
    explicit RowPool(int threads);
    ~RowPool();
    RowPool(const RowPool&) = delete;
    RowPool& operator=(const RowPool&) = delete;

    int threads() const { return static_cast<int>(workers_.size()) + 1; }

    // Calls part(i) for every i in 0..count-1, each exactly once, in any order and on any of the
    // threads; returns when all have returned.
    void run(int count, const std::function<void(int)>& part);

private:
    void workerLoop();
    void drain(const std::function<void(int)>* part, int count);

    std::mutex jobMutex_;  // one job at a time
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    const std::function<void(int)>* part_ = nullptr;
    int count_ = 0;
    std::atomic<int> next_{0};
    int busy_ = 0;
    std::uint64_t generation_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace lumaquill::render_detail
