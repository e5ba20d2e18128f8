#pragma once

#include "engine/auto_reset_event.h"
#include "panes/light_rows.h"

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace lumagrid {

class CLumagridDoc;

// The colour worker of the light list pane: takes the colours that the colour panel queues, in order, and
// applies each one to the rows of the list and to the current port's light list of the document, then has
// the document paint every controller (PaintAll), which submits the frame to the output engine. Painting
// the whole frame image once per colour is what keeps the user-interface thread free during a slider drag.
//
// Threads and locks:
// - QueueColor, Start, Stop and QueuedColours belong to the user-interface thread (QueueColor may in fact
//   be called from any thread). ColorWorker runs on the worker thread; ApplyQueuedColor runs there too
//   (benchmarks and tests may call it directly while no worker runs).
// - `queueLock` guards `colorQueue` only. The apply step holds the document's stateLock, which also guards
//   the row table (LightRowTable); the user-interface thread holds it around its own changes of the rows,
//   the light lists and the document.
// - The worker touches no widget and never waits for the user-interface thread: it reaches the list only
//   through the refresh callback, which must post (never send). So Stop, which joins the thread, waits at
//   most for the colour being applied. Call Stop without holding stateLock.
class ColourWorkerThread {
public:
    // Called on the worker thread after each painted colour with the item's refreshList; it must not
    // block on the user-interface thread (the pane posts UM_LIST_REFRESH to itself).
    using RefreshFn = std::function<void(std::int32_t refreshList)>;

    ColourWorkerThread(CLumagridDoc& document, LightRowTable& table, RefreshFn refresh);
    // Stops the worker.
    ~ColourWorkerThread();
    ColourWorkerThread(const ColourWorkerThread&) = delete;
    ColourWorkerThread& operator=(const ColourWorkerThread&) = delete;

    // Appends one colour to the queue and wakes the worker. The scope travels with the item: it is fixed
    // when the colour is queued, not when it is applied.
    void QueueColor(const stColorItem& item);

    // Stops a running worker, then starts a new thread running ColorWorker.
    void Start();
    // Asks the worker to stop and waits for it: a colour being applied is finished, one taken after the
    // request is dropped, the colours still queued stay for the next worker.
    void Stop();
    bool running() const { return workerRunning.load(); }
    // Colours queued, and colours taken off the queue and done with (applied, found with nothing to apply
    // to, or dropped by a stop), since construction; they let tests and tools wait for the worker.
    std::uint64_t QueuedCount() const { return queuedCount_.load(); }
    std::uint64_t TakenCount() const { return takenCount_.load(); }

    // The colours not yet taken by the worker, oldest first.
    std::vector<stColorItem> QueuedColours() const;

    // Applies one colour: to every row and every entry of the current port's light list, or (selectedOnly)
    // to the selected rows and the entries with their light numbers; then PaintAll and the refresh. Nothing
    // is painted while no port is current, nor for selectedOnly without a selected row. Takes stateLock.
    void ApplyQueuedColor(const stColorItem& item);

private:
    // The worker thread's loop.
    void ColorWorker();
    // The part of ApplyQueuedColor under stateLock; false when nothing was painted.
    bool ApplyLocked(const stColorItem& item);

    CLumagridDoc& document_;
    LightRowTable& table_;
    RefreshFn refresh_;

    mutable std::mutex queueLock;
    std::deque<stColorItem> colorQueue; // guarded by queueLock
    engine::AutoResetEvent queueEvent;  // only shortens the worker's 50 ms wait
    std::atomic<bool> workerRunning{false};
    std::atomic<bool> workerContinue{false};
    std::atomic<std::uint64_t> queuedCount_{0};
    std::atomic<std::uint64_t> takenCount_{0};
    std::thread thread_; // user-interface thread only
};

} // namespace lumagrid
