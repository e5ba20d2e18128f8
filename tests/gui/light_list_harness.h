#pragma once

// The light list pane on its own, with a document that records its datagrams and a view interface that
// delivers the document's messages to the pane and records the rest. Shared by the pane's window tests.

#include "document/lumagrid_doc.h"
#include "gui_support.h"
#include "panes/colour_panel.h"
#include "panes/dot_ctrl_view.h"
#include "panes/light_list_model.h"
#include "recording_sink.h"
#include "recording_views.h"
#include "ui/messages.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include <functional>
#include <mutex>

namespace lumagrid::testing {

// UM_PORT_CHANGED for the light list reaches the pane as a posted event (the document posts it only on
// the user-interface thread); everything is recorded. Every UM_FRAME_CHANGED also records the colour
// of one watched frame cell at that moment: the poster (PaintAll, on the worker or the user-interface
// thread) holds stateLock, so the image can be read there, and the record shows every painted colour in
// the order it was painted.
class PaneViews : public RecordingViews {
public:
    CDotCtrlView* pane = nullptr; // user-interface thread only
    CLumagridDoc* doc = nullptr;
    int watchX = 0;
    int watchY = 0;

    void PostMessage(ViewId target, int message, std::uintptr_t wParam, std::intptr_t lParam) override {
        RecordingViews::PostMessage(target, message, wParam, lParam);
        const std::lock_guard guard(lock_);
        if (target == ViewId::LightListPane && pane != nullptr) {
            ui::PostUm(pane, message);
        }
        if (target == ViewId::Canvas && message == UM_FRAME_CHANGED && doc != nullptr) {
            frames_.push_back(doc->frameImage().Pixel(watchX, watchY));
        }
    }
    std::vector<LightColor> TakeFrames() {
        const std::lock_guard guard(lock_);
        return std::exchange(frames_, {});
    }
    std::size_t FrameCount() {
        const std::lock_guard guard(lock_);
        return frames_.size();
    }
    QStringList TakeMessages() {
        QStringList texts;
        for (const std::string& text : RecordingViews::TakeMessages()) {
            texts << QString::fromStdString(text);
        }
        return texts;
    }

private:
    std::mutex lock_;
    std::vector<LightColor> frames_;
};

// The grid of the pane tests: controller 1 with ports of 16 and 8 lights, controller 2 with one port of
// 16 lights; light n of controller 1 port 1 sits at cell (n - 1, 0).
inline WiringSpec PaneLayout() {
    WiringSpec spec;
    spec.width = 64;
    spec.height = 8;
    ControllerSpec first;
    first.ports = {PortOf(16, 0), PortOf(8, 1)};
    ControllerSpec second;
    second.ports = {PortOf(16, 2)};
    spec.controllers = {first, second};
    return spec;
}

class PaneHarness {
public:
    DatagramRecorder recorder;
    TempDir dir;
    std::unique_ptr<CLumagridDoc> doc;
    PaneViews views;
    std::unique_ptr<CDotCtrlView> pane;

    void Create() {
        doc = std::make_unique<CLumagridDoc>(recorder.Opener());
        views.doc = doc.get();
        pane = std::make_unique<CDotCtrlView>(*doc);
        views.pane = pane.get();
        pane->resize(1000, 420);
        pane->show();
        QVERIFY(QTest::qWaitForWindowExposed(pane.get()));
        pane->OnInitialUpdate();
        AttachedViews present;
        present.canvas = true;
        present.lightList = true;
        const std::lock_guard guard(doc->stateLock);
        doc->AttachViews(&views, present);
    }

    void Destroy() {
        if (doc != nullptr) {
            const std::lock_guard guard(doc->stateLock);
            doc->AttachViews(nullptr, {});
        }
        views.pane = nullptr;
        pane.reset();
        views.doc = nullptr;
        doc.reset();
    }

    CColourPanel& panel() const { return *pane->panel(); }
    ColourWorkerThread& worker() const { return pane->colourWorker(); }

    void Load(const WiringSpec& spec) {
        const auto path = dir.File("pane.lpx");
        WriteWiringFile(path, spec);
        {
            const std::lock_guard guard(doc->stateLock);
            QVERIFY(doc->LoadWiring(path.string()));
        }
        QCoreApplication::processEvents();
    }
    void OpenNetwork() { QCOMPARE(doc->OpenNetwork("127.0.0.1"), 0); }
    void SelectPort(int controller, int port) {
        {
            const std::lock_guard guard(doc->stateLock);
            doc->SelectPort(*doc->nodes()
                                 .at(static_cast<std::size_t>(controller))
                                 ->children.at(static_cast<std::size_t>(port)));
        }
        QCoreApplication::processEvents();
    }
    // Adds lights to the current port as the canvas does (the list is told and rebuilds).
    void AddLights(const std::vector<std::int32_t>& numbers) {
        {
            const std::lock_guard guard(doc->stateLock);
            doc->SelectLights(numbers, false, false);
        }
        QCoreApplication::processEvents();
    }
    // Gives lights their colour and selection directly, then tells the list as the document would.
    void SetLights(const LightList& lights) {
        {
            const std::lock_guard guard(doc->stateLock);
            *doc->GetCurrentLights() = lights;
        }
        ui::PostUm(pane.get(), UM_PORT_CHANGED);
        QCoreApplication::processEvents();
    }
    LightList Lights() const {
        const std::lock_guard guard(doc->stateLock);
        const LightList* lights = doc->GetCurrentLights();
        return lights != nullptr ? *lights : LightList{};
    }
    std::vector<LightColor> LightColours() const {
        std::vector<LightColor> colours;
        for (const LightInfo& light : Lights()) {
            colours.push_back(light.colour);
        }
        return colours;
    }
    LightColor FramePixel(int x, int y) const {
        const std::lock_guard guard(doc->stateLock);
        return doc->frameImage().Pixel(x, y);
    }

    // Waits until the worker has taken every queued colour, then delivers what it posted.
    bool WaitIdle() const {
        const bool idle =
            QTest::qWaitFor([this]() { return worker().TakenCount() == worker().QueuedCount(); }, 5000);
        QCoreApplication::processEvents();
        return idle;
    }

    std::vector<std::int32_t> ShownColours() const {
        std::vector<std::int32_t> colours;
        for (const stItem& row : pane->model()->shownRows()) {
            colours.push_back(row.color);
        }
        return colours;
    }
    QStringList ColumnTexts(int column) const {
        QStringList texts;
        const LightListModel& model = *pane->model();
        for (int row = 0; row < model.rowCount(); ++row) {
            texts << model.data(model.index(row, column)).toString();
        }
        return texts;
    }
};

inline std::vector<std::int32_t> Numbers(std::initializer_list<std::int32_t> numbers) {
    return numbers;
}

} // namespace lumagrid::testing
