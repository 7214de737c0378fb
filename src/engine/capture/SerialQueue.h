#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace lumaquill {

// One thread that runs tasks one after another, in the order they were queued: the recorder's
// sample queue, on which capture samples are written and recording flags change.
//
// Tasks may carry a lane; a lane holds at most `limit` tasks that have not started yet, and a task
// that finds its lane full is dropped (and reported so), never queued without bound. sync() runs a
// task after everything queued before it and waits for it; it must not be called from the queue's
// own thread. The destructor runs the tasks still queued, then joins the thread.
class SerialQueue {
public:
    explicit SerialQueue(std::string label);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return label_; }

    void async(std::function<void()> task);
    // False when the lane already holds `limit` waiting tasks: the task is dropped.
    bool asyncInLane(int lane, std::size_t limit, std::function<void()> task);
    void sync(const std::function<void()>& task);
    // Whether the calling thread is the queue's.
    bool isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    struct Task {
        int lane = -1;
        std::function<void()> work;
    };
    void run();

    std::string label_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> tasks_;
    std::size_t waiting_[4] = {};
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace lumaquill
