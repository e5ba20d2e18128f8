#include "app/work_keeper.h"

#include "document/lumagrid_doc.h"
#include "ui/thread_wakeup.h"

#include <QFile>

#include <mutex>

namespace lumagrid {

WorkKeeper::WorkKeeper(CLumagridDoc& document, QObject* parent)
    : QObject(parent), document_(document), wakeup_(new ui::ThreadWakeup([this] { Flush(); }, this)) {
    document_.SetLightsChangedHandler([this](const std::vector<PortKey>& ports) { Noted(ports); });
}

WorkKeeper::~WorkKeeper() {
    const std::lock_guard guard(document_.stateLock);
    document_.SetLightsChangedHandler({});
}

QString WorkKeeper::OnLoaded(const QString& path) {
    // Called with stateLock held: the lists of the old file were written when they changed.
    dirty_.clear();
    store_.reset();
    database_.reset();
    commissioning::RecordDatabase::OpenError error;
    database_ = commissioning::RecordDatabase::Open(QFile::encodeName(path).toStdString(), error);
    if (database_ == nullptr) {
        if (error.kind == commissioning::RecordDatabase::OpenError::Kind::OtherWiringFile) {
            return tr("布线文件已改变，未恢复之前的工作");
        }
        return tr("无法保存工作：%1").arg(QString::fromStdString(error.message));
    }
    try {
        store_ = std::make_unique<commissioning::LightListStore>(*database_);
        const int restored = store_->RestoreInto(document_);
        return restored > 0 ? tr("已恢复之前的工作：%1 个端口").arg(restored) : QString();
    } catch (const commissioning::DatabaseError& failure) {
        store_.reset();
        database_.reset();
        return tr("无法保存工作：%1").arg(QString::fromUtf8(failure.what()));
    }
}

void WorkKeeper::Noted(const std::vector<PortKey>& ports) {
    // stateLock is held here, on whichever thread made the change.
    if (store_ == nullptr) {
        return;
    }
    dirty_.insert(ports.begin(), ports.end());
    if (!flushPosted_) {
        flushPosted_ = true;
        wakeup_->Wake();
    }
}

void WorkKeeper::Flush() {
    const std::lock_guard guard(document_.stateLock);
    flushPosted_ = false;
    if (store_ == nullptr || dirty_.empty()) {
        return;
    }
    const std::vector<PortKey> keys(dirty_.begin(), dirty_.end());
    dirty_.clear();
    try {
        store_->Save(document_, keys);
    } catch (const commissioning::DatabaseError&) {
        // The record went away under us (disk full, file removed): the work stays in memory and the next
        // change tries again.
        dirty_.insert(keys.begin(), keys.end());
    }
}

} // namespace lumagrid
