#include "engine/render/RowPool.h"

namespace lumaquill::render_detail {

RowPool::RowPool(int threads) {
    for (int i = 1; i < threads; ++i) workers_.emplace_back([this] { workerLoop(); });
}

RowPool::~RowPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& worker : workers_) worker.join();
}

void RowPool::drain(const std::function<void(int)>* part, int count) {
    for (int i = next_.fetch_add(1); i < count; i = next_.fetch_add(1)) (*part)(i);
}

void RowPool::workerLoop() {
    std::uint64_t seen = 0;
    for (;;) {
        // The job is taken under the lock. A worker that wakes after its job is over finds no
        // job left and must not touch the part counter: the next job may already be using it.
        const std::function<void(int)>* part = nullptr;
        int count = 0;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_) return;
            seen = generation_;
            if (part_ == nullptr) continue;
            part = part_;
            count = count_;
            ++busy_;
        }
        drain(part, count);
        {
            std::lock_guard lock(mutex_);
            --busy_;
        }
        finished_.notify_all();
    }
}

void RowPool::run(int count, const std::function<void(int)>& part) {
    if (count <= 0) return;
    std::lock_guard job(jobMutex_);
    if (workers_.empty() || count == 1) {
        for (int i = 0; i < count; ++i) part(i);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        part_ = &part;
        count_ = count;
        next_.store(0);
        ++generation_;
    }
    wake_.notify_all();
    drain(&part, count);
    // Every part has been taken; wait for the workers still running one. A worker that wakes
    // after this finds nothing left to take.
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [&] { return busy_ == 0; });
    part_ = nullptr;
    count_ = 0;
}

}  // namespace lumaquill::render_detail
