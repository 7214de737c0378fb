/*
 * Runs queued tasks one at a time on a worker thread started in the constructor: async() and
 * asyncInLane() append to a deque under the mutex and wake the thread, run() takes tasks from the
 * front, and sync() wraps a task in a promise so the caller waits for it and gets back any
 * exception it threw.
 */
#include "engine/capture/SerialQueue.h"

#include <future>
#include <utility>

namespace lumaquill {

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)), thread_([this] { run(); }) {}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void SerialQueue::async(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(Task{-1, std::move(task)});
    }
    wake_.notify_one();
}

bool SerialQueue::asyncInLane(int lane, std::size_t limit, std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        // Lanes outside the four counters, such as 7 or -3, count as no lane and have no limit.
        if (lane < 0 || lane >= int(std::size(waiting_))) lane = -1;
        if (lane >= 0) {
            if (waiting_[lane] >= limit) return false;
            ++waiting_[lane];
        }
        tasks_.push_back(Task{lane, std::move(task)});
    }
    wake_.notify_one();
    return true;
}

void SerialQueue::sync(const std::function<void()>& task) {
    std::promise<void> done;
    async([&] {
        try {
            task();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    done.get_future().get();
}

void SerialQueue::run() {
    for (;;) {
        Task task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            // The deque is empty here only when stopping, so every task still queued runs before
            // the thread ends.
            if (tasks_.empty()) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
            if (task.lane >= 0) --waiting_[task.lane];
        }
        task.work();
    }
}

}  // namespace lumaquill
