#pragma once

// The main window over a document whose datagrams go to a recorder, with the test's settings and records
// in folders of its own: the set-up the window tests share. A test class derives from it after QObject,
// calls SetUpWindowTest() from init() and TearDownWindowTest() from cleanup(), and uses the members.

#include "app/main_frame.h"
#include "document/lumagrid_doc.h"
#include "gui_support.h"
#include "recording_sink.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSettings>
#include <QStringList>
#include <QTest>

#include <memory>
#include <mutex>
#include <string>

namespace lumagrid::testing {

class MainWindowHarness {
protected:
    // Settings and records of the test stay in its own folders; from initTestCase.
    static void KeepSettingsApart() {
        static TempDir home;
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                           QString::fromStdString(home.File("config").string()));
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(home.File("data").string()));
    }

    // A folder, a recorder and a document; the window is made by MakeWindow or Start.
    void SetUpWindowTest() {
        dir_ = std::make_unique<TempDir>();
        recorder_ = std::make_unique<DatagramRecorder>();
        doc_ = std::make_unique<CLumagridDoc>(recorder_->Opener());
    }

    void TearDownWindowTest() {
        delete frame_.data();
        doc_.reset();
        recorder_.reset();
        dir_.reset();
    }

    // The main window, initialised but not shown; its only adapter is loopback.
    void MakeWindow() {
        frame_ = new CMainFrame(*doc_, []() { return QStringList{"127.0.0.1"}; });
        frame_->InitialUpdate();
    }

    // The main window shown and active.
    void Start() {
        MakeWindow();
        frame_->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame_.data()));
        frame_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame_.data()));
    }

    // Writes the two-controller layout as `name` in the test's folder and loads it.
    void Load(const std::string& name = "hall.lpx") {
        WriteWiringFile(dir_->File(name), TwoControllers());
        {
            const std::lock_guard guard(doc_->stateLock);
            QVERIFY(doc_->LoadWiring(dir_->File(name).string()));
        }
        QCoreApplication::processEvents(); // the record opens from the event loop
    }

    // Makes port `port` of controller `controller` (both 0-based) current.
    void ChoosePort(int controller, int port) {
        const std::lock_guard guard(doc_->stateLock);
        doc_->SelectPort(
            *doc_->nodes()[static_cast<std::size_t>(controller)]->children[static_cast<std::size_t>(port)]);
    }

    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<DatagramRecorder> recorder_;
    std::unique_ptr<CLumagridDoc> doc_;
    QPointer<CMainFrame> frame_;
};

} // namespace lumagrid::testing
