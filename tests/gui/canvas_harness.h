#pragma once

// The canvas pane alone over a document whose datagrams go to a recorder, shown at 700 x 500, with a
// stand-in for the light-list pane: the set-up the canvas tests share. A test class derives from it after
// QObject, calls SetUpCanvasTest() from init() and TearDownCanvasTest() from cleanup().

#include "canvas/canvas.h"
#include "canvas/canvas_geometry.h"
#include "canvas/viewpanel.h"
#include "document/lumagrid_doc.h"
#include "gui_support.h"
#include "recording_sink.h"
#include "ui/qt_document_views.h"

#include <QCoreApplication>
#include <QImage>
#include <QSet>
#include <QTest>

#include <memory>
#include <mutex>

namespace lumagrid::testing {

// The colours (without alpha) of the pixels of `image` inside `box`.
inline QSet<QRgb> ColoursIn(const QImage& image, const canvas::Box& box) {
    QSet<QRgb> colours;
    for (int y = box.top; y < box.bottom; ++y) {
        for (int x = box.left; x < box.right; ++x) {
            colours.insert(image.pixel(x, y) & 0xFFFFFFu);
        }
    }
    return colours;
}

class CanvasHarness {
protected:
    void SetUpCanvasTest() {
        dir_ = std::make_unique<TempDir>();
        doc_ = std::make_unique<CLumagridDoc>(recorder_.Opener());
        views_ = std::make_unique<ui::QtDocumentViews>();
        pane_ = std::make_unique<CViewpanel>(*doc_);
        lightList_ = std::make_unique<QObject>();
        pane_->resize(700, 500);
        pane_->show();
        QVERIFY(QTest::qWaitForWindowExposed(pane_.get()));
        views_->SetTarget(ViewId::Canvas, pane_.get());
        views_->SetTarget(ViewId::LightListPane, lightList_.get());
        pane_->OnInitialUpdate(views_.get(), {true, false, true, false});
    }

    void TearDownCanvasTest() {
        doc_->AttachViews(nullptr, {});
        pane_.reset();
        lightList_.reset();
        views_.reset();
        doc_.reset();
        dir_.reset();
    }

    CCanvas& Canvas() const { return *pane_->canvas(); }
    canvas::CanvasGeometry Geometry() const { return Canvas().Geometry(); }

    // Pane coordinates of a point given in canvas coordinates.
    QPoint OnPane(QPoint canvasPoint) const { return canvasPoint + Canvas().pos(); }
    QPoint CentreOf(int n) const {
        const canvas::Box box = Geometry().CellBox(n);
        return {box.left + box.width() / 2, box.top + box.height() / 2};
    }
    // A point of light n's circle below its number: shows the fill.
    QPoint FillPointOf(int n) const {
        const canvas::Box box = Geometry().CellBox(n);
        return {box.left + box.width() / 2, box.top + box.height() * 3 / 4};
    }

    void Click(QPoint canvasPoint, Qt::KeyboardModifiers modifiers = {},
               Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(pane_.get(), button, modifiers, OnPane(canvasPoint));
    }

    LightList Lights() {
        const std::lock_guard guard(doc_->stateLock);
        const LightList* lights = doc_->GetCurrentLights();
        return lights != nullptr ? *lights : LightList{};
    }

    // Loads the two-controller layout and makes port 2 of controller 1 (64 lights) current.
    void LoadAndSelectPort() {
        WriteWiringFile(dir_->File("layout.lpx"), TwoControllers());
        {
            const std::lock_guard guard(doc_->stateLock);
            doc_->LoadWiring(dir_->File("layout.lpx").string());
            doc_->SelectPort(*doc_->nodes()[0]->children[1]);
        }
        QCoreApplication::processEvents();
    }

    DatagramRecorder recorder_;
    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<CLumagridDoc> doc_;
    std::unique_ptr<ui::QtDocumentViews> views_;
    std::unique_ptr<CViewpanel> pane_;
    std::unique_ptr<QObject> lightList_; // stands in for the light-list pane: receives its messages
};

} // namespace lumagrid::testing
