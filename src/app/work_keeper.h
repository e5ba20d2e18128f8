#pragma once

#include "commissioning/light_list_store.h"

#include <QObject>
#include <QString>

#include <memory>
#include <set>

namespace lumagrid {

class CLumagridDoc;
namespace ui {
class ThreadWakeup;
}

// Keeps the installer's light lists in the loaded wiring file's record, so that they are back when the
// same file is opened again: every change the document reports is written in one transaction, and a load
// brings back what was kept for that file. A file whose content changed since then gets nothing back
// (its record belongs to the old content), and the work on it is not kept.
//
// Threads: the document reports changes on the thread that made them (the colour worker too), with its
// stateLock held; the keeper only notes the ports there and writes them on the user-interface thread,
// which owns the database.
class WorkKeeper : public QObject {
    Q_OBJECT

public:
    explicit WorkKeeper(CLumagridDoc& document, QObject* parent = nullptr);
    ~WorkKeeper() override;

    // After a load of `path` (called inside the load, stateLock held): opens the file's record and puts
    // its lists into the document. Returns what to tell the operator (empty: nothing to say).
    QString OnLoaded(const QString& path);
    // Writes every port noted as changed now (the user-interface thread; takes stateLock).
    void Flush();

private:
    void Noted(const std::vector<PortKey>& ports);

    CLumagridDoc& document_;
    std::unique_ptr<commissioning::RecordDatabase> database_;
    std::unique_ptr<commissioning::LightListStore> store_;
    std::set<PortKey> dirty_;  // guarded by the document's stateLock
    bool flushPosted_ = false; // guarded by the document's stateLock
    ui::ThreadWakeup* wakeup_; // child of this object: runs Flush on the user-interface thread
};

} // namespace lumagrid
