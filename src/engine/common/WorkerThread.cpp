/*
 * Runs queued packaged tasks on a pool of threads that grows as needed and shares one mutex.
 * submit() queues a job and starts a new worker whenever idle workers are fewer than queued jobs.
 * Each worker takes jobs from the front, and idle_ is signalled when the queue is empty and
 * nothing is running. Destruction waits for that state, then sets stopping_ and joins.
 */
#include "engine/common/WorkerThread.h"

namespace lumaquill {

WorkerPool& WorkerPool::shared() {
    static WorkerPool pool;
    return pool;
}

WorkerPool::~WorkerPool() {
    {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return jobs_.empty() && runningJobs_ == 0; });
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

void WorkerPool::submit(std::packaged_task<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        if (idleWorkers_ < static_cast<int>(jobs_.size())) workers_.emplace_back([this] { workerLoop(); });
    }
    wake_.notify_one();
}

void WorkerPool::waitUntilIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return jobs_.empty() && runningJobs_ == 0; });
}

void WorkerPool::workerLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idleWorkers_;
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        --idleWorkers_;
        // When woken with no job, only stopping_ can have made the predicate true, so the worker
        // exits.
        if (jobs_.empty()) return;  // stopping
        std::packaged_task<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        ++runningJobs_;
        lock.unlock();
        job();  // a packaged task keeps the work's exception in its future
        lock.lock();
        --runningJobs_;
        if (jobs_.empty() && runningJobs_ == 0) idle_.notify_all();
    }
}

}  // namespace lumaquill
