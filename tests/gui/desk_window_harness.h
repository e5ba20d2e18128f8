#pragma once

// The main window with its commissioning desk, as a test drives it: a recorded output, a wiring file
// written into a folder of the test, the record and the settings kept in folders of their own.

#include "app/main_frame.h"
#include "document/lumagrid_doc.h"
#include "gui_support.h"
#include "panes/commissioning_pane.h"
#include "recording_sink.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSettings>
#include <QTest>

#include <memory>
#include <mutex>
#include <string>

namespace lumagrid::testing {

class DeskWindowHarness {
public:
    // Once per test program: settings and records stay in folders of the test.
    static void IsolateSettings() {
        static TempDir home;
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                           QString::fromStdString(home.File("config").string()));
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(home.File("data").string()));
    }

    DeskWindowHarness()
        : dir_(std::make_unique<TempDir>()), recorder_(std::make_unique<DatagramRecorder>()),
          doc_(std::make_unique<CLumagridDoc>(recorder_->Opener())) {}
    ~DeskWindowHarness() {
        delete frame_.data();
        doc_.reset();
    }
    DeskWindowHarness(const DeskWindowHarness&) = delete;
    DeskWindowHarness& operator=(const DeskWindowHarness&) = delete;

    // Shows the window at `size` and makes it active.
    void Start(QSize size = QSize(800, 600)) {
        frame_ = new CMainFrame(*doc_, []() { return QStringList{"127.0.0.1"}; });
        frame_->InitialUpdate();
        frame_->resize(size);
        frame_->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame_.data()));
        frame_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame_.data()));
    }

    // Writes `spec` as a wiring file and loads it; the record opens from the event loop.
    void Load(const WiringSpec& spec = TwoControllers(), const std::string& name = "hall.lpx") {
        WriteWiringFile(dir_->File(name), spec);
        {
            const std::lock_guard guard(doc_->stateLock);
            QVERIFY(doc_->LoadWiring(dir_->File(name).string()));
        }
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    void ChoosePort(int controller, int port) {
        const std::lock_guard guard(doc_->stateLock);
        doc_->SelectPort(
            *doc_->nodes()[static_cast<std::size_t>(controller)]->children[static_cast<std::size_t>(port)]);
    }

    CMainFrame* frame() const { return frame_.data(); }
    CommissioningPane* desk() const { return frame_->commissioningPane(); }
    CLumagridDoc& doc() const { return *doc_; }
    DatagramRecorder& recorder() const { return *recorder_; }
    TempDir& dir() const { return *dir_; }

private:
    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<DatagramRecorder> recorder_;
    std::unique_ptr<CLumagridDoc> doc_;
    QPointer<CMainFrame> frame_;
};

} // namespace lumagrid::testing
