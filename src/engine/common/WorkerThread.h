#pragma once

// The one way engine work runs off the calling thread.
//
//   std::future<R> runOnWorkerThread(work)
//
// `work` (any callable taking no arguments) starts at once on a thread of the process-wide worker
// pool; the future carries its value, or the exception it threw, unchanged. A blocking engine call
// (an engine run, a mux, an export) becomes asynchronous by handing it to this function; nothing
// else in the product starts threads for one-off work.
//
// Thread rules:
//   - A job never waits for a free worker: when every worker is busy a new one is started, so a
//     long engine run never holds up a short job. Workers are kept for the next jobs.
//   - Dropping the future never blocks; the job finishes and its result is discarded.
//   - No thread is detached: the pool joins its workers when the process exits, after the jobs
//     still running have finished.
//   - The work must not capture anything that dies before it finishes (copy or share what it uses).
//   - Results meant for the studio go back to the main thread through studio/MainThread.h.

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace lumaquill {

class WorkerPool {
public:
    // The process-wide pool, made on first use and joined at exit.
    static WorkerPool& shared();

    WorkerPool() = default;
    ~WorkerPool();  // waits for the queued and running jobs, then joins every worker
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues a job; it starts at once on an idle worker or on a new one.
    void submit(std::packaged_task<void()> job);
    // Blocks until no job is queued or running (for tests and for jobs that must end quietly).
    void waitUntilIdle();

private:
    void workerLoop();

    std::mutex mutex_;
    std::condition_variable wake_;  // a job arrived, or the pool is stopping
    std::condition_variable idle_;  // a job finished
    std::deque<std::packaged_task<void()>> jobs_;
    std::vector<std::thread> workers_;
    int idleWorkers_ = 0;
    int runningJobs_ = 0;
    bool stopping_ = false;
};

template <class Work>
auto runOnWorkerThread(Work&& work) -> std::future<std::invoke_result_t<std::decay_t<Work>&>> {
    using Result = std::invoke_result_t<std::decay_t<Work>&>;
    std::packaged_task<Result()> task(std::forward<Work>(work));
    std::future<Result> future = task.get_future();
    WorkerPool::shared().submit(std::packaged_task<void()>([task = std::move(task)]() mutable { task(); }));
    return future;
}

}  // namespace lumaquill
