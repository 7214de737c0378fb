#pragma once

// The one way results of background work come back to the studio's main thread.
//
//   runOnMainThread(work)
//       Queues `work` (a callable taking no arguments) on the main thread's event loop; it runs
//       once control gets back there. Safe from any thread. Nothing runs when there is no
//       application object (the process is ending).
//
//   runInBackground(receiver, work, done)
//       Runs `work()` on the engine's worker pool (engine/common/WorkerThread.h), then calls
//       `done(*receiver, result)` on the main thread, where `result` is the ready
//       std::future of the work: result.get() gives its value or rethrows its exception, so the
//       outcome of a command (its typed error included) is handled on the main thread. When the
//       receiver has been destroyed in the meantime, `done` is not called.
//
// Thread rules: `work` must not touch the receiver or any other main-thread state; copy or share
// (shared_ptr) what it needs. `done` runs on the main thread and may use the receiver freely.

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <future>
#include <memory>
#include <type_traits>
#include <utility>

#include "engine/common/WorkerThread.h"

namespace lumaquill {

template <class Work>
void runOnMainThread(Work&& work) {
    // The application object outlives every studio; the work itself checks what it still needs.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(app, std::forward<Work>(work), Qt::QueuedConnection);
    }
}

template <class Receiver, class Work, class Done>
void runInBackground(Receiver* receiver, Work&& work, Done&& done) {
    using Result = std::invoke_result_t<std::decay_t<Work>&>;
    auto task = std::make_shared<std::packaged_task<Result()>>(std::forward<Work>(work));
    runOnWorkerThread(
        [task, receiver = QPointer<Receiver>(receiver), done = std::forward<Done>(done)]() mutable {
            (*task)();
            runOnMainThread([task, receiver, done = std::move(done)]() mutable {
                if (receiver) done(*receiver, task->get_future());
            });
        });
}

}  // namespace lumaquill
