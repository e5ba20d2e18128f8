#include "panes/colour_worker.h"

#include "document/light_numbers.h"
#include "document/lumagrid_doc.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

namespace lumagrid {

namespace {

constexpr std::chrono::milliseconds kIdleWait{50};

} // namespace

ColourWorkerThread::ColourWorkerThread(CLumagridDoc& document, LightRowTable& table, RefreshFn refresh)
    : document_(document), table_(table), refresh_(std::move(refresh)) {}

ColourWorkerThread::~ColourWorkerThread() {
    Stop();
}

void ColourWorkerThread::QueueColor(const stColorItem& item) {
    {
        const std::lock_guard guard(queueLock);
        colorQueue.push_back(item);
        ++queuedCount_;
    }
    queueEvent.Signal();
}

void ColourWorkerThread::Start() {
    Stop();
    workerContinue = true;
    workerRunning = true;
    thread_ = std::thread([this]() { ColorWorker(); });
}

void ColourWorkerThread::Stop() {
    workerContinue = false;
    queueEvent.Signal();
    if (thread_.joinable()) {
        thread_.join();
    }
    workerRunning = false;
}

std::vector<stColorItem> ColourWorkerThread::QueuedColours() const {
    const std::lock_guard guard(queueLock);
    return {colorQueue.begin(), colorQueue.end()};
}

void ColourWorkerThread::ColorWorker() {
    while (workerContinue.load()) {
        workerRunning = true;
        std::optional<stColorItem> item;
        {
            const std::lock_guard guard(queueLock);
            if (!colorQueue.empty()) {
                item = colorQueue.front();
                colorQueue.pop_front();
            }
        }
        if (!item) {
            queueEvent.WaitFor(kIdleWait);
            continue;
        }
        // A colour taken after a stop request is dropped; the next worker starts with the one after it.
        if (workerContinue.load()) {
            ApplyQueuedColor(*item);
        }
        ++takenCount_;
    }
    workerRunning = false;
    workerContinue = false;
}

void ColourWorkerThread::ApplyQueuedColor(const stColorItem& item) {
    bool painted = false;
    {
        const std::lock_guard guard(document_.stateLock);
        // One step of the undo history; a colour of a drag in progress (no list refresh) leaves it open
        // for the next one, so that the whole drag is undone at once.
        document_.BeginLightChange(LightHistory::Kind::Colour);
        painted = ApplyLocked(item);
        document_.EndLightChange(item.refreshList == 0);
    }
    // Outside stateLock: the refresh only posts, but nothing that the user-interface thread answers may
    // ever be waited for with the lock held.
    if (painted && refresh_) {
        refresh_(item.refreshList);
    }
}

bool ColourWorkerThread::ApplyLocked(const stColorItem& item) {
    const LightColor color = ToLightColor(item.color);
    if (item.selectedOnly == 0) {
        for (stItem& row : table_.rows) {
            row.color = item.color;
        }
        LightList* lights = document_.GetCurrentLights();
        if (lights == nullptr) {
            return false;
        }
        for (LightInfo& entry : *lights) {
            entry.colour = color;
        }
    } else {
        LightList* lights = document_.GetCurrentLights();
        if (lights == nullptr || table_.selectedRows.empty()) {
            return false;
        }
        // Every entry whose light number is that of a selected row takes the colour, in n log n.
        std::vector<std::int32_t> numbers;
        numbers.reserve(table_.selectedRows.size());
        for (const int index : table_.selectedRows) {
            if (index < 0 || static_cast<std::size_t>(index) >= table_.rows.size()) {
                continue;
            }
            stItem& row = table_.rows[static_cast<std::size_t>(index)];
            row.color = item.color;
            numbers.push_back(row.lightNumber);
        }
        const SortedLightNumbers chosen(std::move(numbers));
        for (LightInfo& entry : *lights) {
            if (chosen.Contains(entry.lightNumber)) {
                entry.colour = color;
            }
        }
    }
    document_.PaintAll();
    return true;
}

} // namespace lumagrid
