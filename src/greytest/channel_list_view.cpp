#include "greytest/channel_list_view.h"

#include "document/lumagrid_doc.h"
#include "ui/messages.h"

#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>

namespace lumagrid {

namespace {
constexpr QPoint kFirstStrip{5, 5};
} // namespace

CChannelListView::CChannelListView(QWidget* parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("CChannelListView"));
    setAccessibleName(tr("通道列表"));
    setFrameShape(QFrame::Box);
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("strips"));
    // What the strips do not cover, below them and beside them, is the list's grey.
    QPalette grey = viewport()->palette();
    grey.setColor(QPalette::Window, QColor(128, 128, 128));
    viewport()->setPalette(grey);
    viewport()->setAutoFillBackground(true);
    content_->setAutoFillBackground(true);
    setWidget(content_);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &CChannelListView::RealizeStripsInView);
}

CChannelListView::~CChannelListView() {
    // Strips go first to last, before the content widget that holds them.
    for (SliderBox* strip : strips_) {
        delete strip;
    }
    strips_.clear();
}

void CChannelListView::InitialUpdate() {
    SetScrollSizes(lastStripHeight_);
}

void CChannelListView::ResizeStrips(int n) {
    if (n <= 0) {
        return;
    }
    const int m = static_cast<int>(strips_.size());
    if (n > m) {
        AddStrips(n - m);
    } else {
        RemoveStrips(m - n);
    }
}

void CChannelListView::AddStrips(int k) {
    QPoint at = kFirstStrip;
    if (!strips_.empty()) {
        const QRect last = strips_.back()->geometry();
        at = QPoint(last.x(), last.y() + last.height());
    }
    const GreyLevelBuffer* levels = document_ != nullptr ? &document_->greyLevelBuffer() : nullptr;
    strips_.reserve(strips_.size() + static_cast<std::size_t>(k));
    // The content is hidden while the strips are made, so that Qt lays out and shows them in one pass.
    const bool shown = content_->isVisible();
    content_->setUpdatesEnabled(false);
    int height = lastStripHeight_;
    for (int i = 0; i < k; ++i) {
        const int channel = static_cast<int>(strips_.size()) + 1;
        const std::uint16_t level = levels != nullptr ? GreyLevelOf(*levels, channel) : 0;
        auto* strip = new SliderBox(channel, level, geometry_, this, content_);
        strips_.push_back(strip);
        strip->move(at);
        height = strip->height();
        at.ry() += height;
        if (shown) {
            strip->show();
        }
    }
    content_->setUpdatesEnabled(true);
    SetScrollSizes(height);
    RealizeStripsInView();
}

void CChannelListView::RemoveStrips(int k) {
    int height = kDefaultStripHeight;
    k = std::min(k, static_cast<int>(strips_.size()));
    for (int i = 0; i < k; ++i) {
        SliderBox* strip = strips_.back();
        height = strip->height();
        strips_.pop_back();
        delete strip;
    }
    checkedStrips_.clear(); // may name strips that are gone
    SetScrollSizes(height);
}

void CChannelListView::SetScrollSizes(int stripHeight) {
    lastStripHeight_ = stripHeight;
    const int count = static_cast<int>(strips_.size());
    // The content is one strip taller than the strips, and never narrower than a strip (so that a narrow
    // window scrolls sideways instead of cutting the sliders off).
    const int width = std::max(viewport()->width(), kFirstStrip.x() + geometry_.size.width());
    content_->resize(width, stripHeight * (count + 1));
    const QWidget* holder = parentWidget();
    verticalScrollBar()->setSingleStep(stripHeight);
    verticalScrollBar()->setPageStep(holder != nullptr ? holder->height() : 5 * stripHeight);
}

const std::vector<SliderBox*>& CChannelListView::CollectChecked() {
    checkedStrips_.clear();
    for (SliderBox* strip : strips_) {
        if (strip->isVisible() && strip->IsChecked()) {
            checkedStrips_.push_back(strip);
        }
    }
    return checkedStrips_;
}

bool CChannelListView::event(QEvent* event) {
    switch (ui::UmEvent::MessageOf(event)) {
    case UM_SET_CHANNEL_LEVEL: {
        const auto* um = static_cast<const ui::UmEvent*>(event);
        ui::PostUm(owner_.data(), UM_SET_CHANNEL_LEVEL, um->wParam(), um->lParam());
        return true;
    }
    case UM_RESIZE_CHANNEL_LIST: {
        const auto* um = static_cast<const ui::UmEvent*>(event);
        // The count travels as a window message's word: a negative count arrives as a large word.
        ResizeStrips(static_cast<std::int32_t>(um->wParam()));
        return true;
    }
    default:
        return QScrollArea::event(event);
    }
}

void CChannelListView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    SetScrollSizes(lastStripHeight_);
    RealizeStripsInView();
}

void CChannelListView::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    RealizeStripsInView();
}

void CChannelListView::RealizeStripsInView() {
    if (strips_.empty()) {
        return;
    }
    // The strips are equally tall and stacked from kFirstStrip, so the rows in view follow from the
    // scroll position alone.
    const int height = std::max(1, strips_.front()->height());
    const int screen = viewport()->height();
    const int top = -content_->y() - screen - kFirstStrip.y();
    const int bottom = -content_->y() + 2 * screen - kFirstStrip.y();
    const int last = static_cast<int>(strips_.size()) - 1;
    const int from = std::clamp(top / height, 0, last);
    const int to = std::clamp(bottom / height, 0, last);
    for (int i = from; i <= to; ++i) {
        strips_[static_cast<std::size_t>(i)]->Realize();
    }
}

CViewHolder::CViewHolder(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CViewHolder"));
    setAttribute(Qt::WA_DeleteOnClose);
}

void CViewHolder::SetView(QWidget* view) {
    view_ = view;
    if (view != nullptr) {
        view->setGeometry(rect());
    }
}

void CViewHolder::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (view_ != nullptr) {
        view_->setGeometry(rect());
    }
}

} // namespace lumagrid
