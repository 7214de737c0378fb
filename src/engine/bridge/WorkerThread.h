#pragma once

#include <exception>
#include <future>
#include <thread>
#include <type_traits>
#include <utility>

namespace lumaquill {

// Runs `work` on a new detached thread and returns a future for its value or exception. Unlike a
// future from std::async, dropping the returned future never blocks the caller: the work finishes
// on its own thread and its result is discarded.
template <class Work>
auto runOnWorkerThread(Work&& work) -> std::future<std::invoke_result_t<std::decay_t<Work>&>> {
    using Result = std::invoke_result_t<std::decay_t<Work>&>;
    std::promise<Result> promise;
    std::future<Result> future = promise.get_future();
    std::thread([promise = std::move(promise), work = std::forward<Work>(work)]() mutable {
        try {
            if constexpr (std::is_void_v<Result>) {
                work();
                promise.set_value();
            } else {
                promise.set_value(work());
            }
        } catch (...) {
            promise.set_exception(std::current_exception());
        }
    }).detach();
    return future;
}

}  // namespace lumaquill
