#pragma once

#include "greytest/slider_box.h"

#include <QPointer>
#include <QScrollArea>

#include <vector>

namespace lumagrid {

class CLumagridDoc;

// The scrolling list of channel strips of the grey-level test window: strip i shows channel i + 1. It
// makes and removes strips (their levels stay in the document's grey-level buffer and come back with
// them), stacks them from (5, 5) without gaps, says which ones are checked, and forwards each strip's
// UM_SET_CHANNEL_LEVEL to its owner, the test window. User-interface thread only.
class CChannelListView : public QScrollArea {
    Q_OBJECT

public:
    explicit CChannelListView(QWidget* parent = nullptr);
    ~CChannelListView() override;

    // Not owned; set by the test window right after creation.
    void SetDocument(const CLumagridDoc* document) { document_ = document; }
    void SetOwner(QObject* owner) { owner_ = owner; }
    void InitialUpdate();

    // Makes the list hold n strips (n <= 0: nothing); with n strips already it only sets the scroll sizes.
    void ResizeStrips(int n);
    // The checked strips among those that are shown (a strip scrolled out of sight counts), in list order.
    const std::vector<SliderBox*>& CollectChecked();

    // Every strip in channel order; the list owns them.
    const std::vector<SliderBox*>& strips() const { return strips_; }
    // The widget the strips sit on; its size is the scroll content.
    QWidget* content() const { return content_; }
    const StripGeometry& stripGeometry() const { return geometry_; }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Makes the controls of the strips in view and of a screenful above and below it.
    void RealizeStripsInView();
    void AddStrips(int k);
    void RemoveStrips(int k);
    void SetScrollSizes(int stripHeight);

    // The height of a strip on the original's screen, used when no strip says otherwise.
    static constexpr int kDefaultStripHeight = 42;

    const CLumagridDoc* document_ = nullptr;
    QPointer<QObject> owner_;
    QWidget* content_ = nullptr;
    StripGeometry geometry_;
    std::vector<SliderBox*> strips_;
    std::vector<SliderBox*> checkedStrips_;
    int lastStripHeight_ = kDefaultStripHeight;
};

// The frame that hosts the list view inside the test window: it keeps the view filling it, and a close
// request destroys it together with the view.
class CViewHolder : public QWidget {
    Q_OBJECT

public:
    explicit CViewHolder(QWidget* parent);
    void SetView(QWidget* view);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<QWidget> view_;
};

} // namespace lumagrid
