#include "panes/dot_ctrl_view.h"

#include "document/light_numbers.h"
#include "document/lumagrid_doc.h"
#include "document/texts.h"
#include "panes/colour_panel.h"
#include "panes/light_list_model.h"
#include "panes/skin_color_button.h"
#include "ui/dialog_units.h"
#include "ui/message_box.h"
#include "ui/messages.h"
#include "ui/qt_colour.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <mutex>

namespace lumagrid {

namespace {

QAction* DefaultMenuRunner(QMenu& menu, const QPoint& globalPos) {
    return menu.exec(globalPos);
}

QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Removes, once for each time a number is given, the last row with that number that is still there; the
// other rows keep their order and their row numbers. n log n in the rows and the numbers.
void RemoveLastRowsOf(std::vector<stItem>& rows, std::vector<std::int32_t> numbers) {
    const SortedLightNumbers named(std::move(numbers));
    // Each distinct number with the count of its rows still to go.
    std::vector<std::pair<std::int32_t, std::size_t>> toGo;
    for (const std::int32_t number : named.numbers()) {
        if (toGo.empty() || toGo.back().first != number) {
            toGo.emplace_back(number, 0);
        }
        ++toGo.back().second;
    }
    std::vector<bool> goes(rows.size(), false);
    for (std::size_t i = rows.size(); i-- > 0;) {
        const auto it = std::lower_bound(toGo.begin(), toGo.end(), rows[i].lightNumber,
                                         [](const auto& entry, std::int32_t n) { return entry.first < n; });
        if (it != toGo.end() && it->first == rows[i].lightNumber && it->second > 0) {
            --it->second;
            goes[i] = true;
        }
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!goes[i]) {
            rows[kept++] = rows[i];
        }
    }
    rows.resize(kept);
}

} // namespace

CDotCtrlView::CDotCtrlView(CLumagridDoc& document, QWidget* parent)
    : QScrollArea(parent), document_(document), form_(new QWidget), list_(new LightListTable(form_)),
      model_(new LightListModel(this)), menuRunner_(DefaultMenuRunner),
      worker_(document, table_, [this](std::int32_t refreshList) {
          // Posted, never sent: the worker must not wait for the user-interface thread.
          ui::PostUm(this, UM_LIST_REFRESH, static_cast<std::uintptr_t>(refreshList));
      }) {
    setObjectName(QStringLiteral("CDotCtrlView"));
    setAccessibleName(QStringLiteral("CDotCtrlView"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);

    // Dialog template 316: 490 x 191 dialog units, 9 pt dialog font.
    const ui::DialogUnits units(ui::DialogFont());
    form_->setFont(ui::DialogFont());
    form_->resize(units.x(490), units.y(191));
    scrollTotal_ = form_->size();

    list_->setObjectName(QString::number(kIdList));
    list_->setAccessibleName(QStringLiteral("lights"));
    list_->setGeometry(units.rect(2, 2, 245, 122));
    list_->setModel(model_);
    connect(list_, &LightListTable::leftClicked, this, &CDotCtrlView::OnListClick);
    connect(list_, &LightListTable::rightClicked, this, &CDotCtrlView::OnListRightClick);

    const QRect group = units.rect(251, 0, 239, 190);
    panel_ = new CColourPanel(document_, group.topLeft(), form_);
    panel_->setGeometry(group);
    panel_->FitButtonTexts();
    // The pane can narrow until the colour sliders would be cut off (it scrolls for the rest), so that
    // the port tree and the commissioning dock beside it give way first.
    setMinimumWidth(units.x(175));
    connect(panel_, &CColourPanel::panelColourChanged, this, &CDotCtrlView::ApplyPanelColor);
    connect(panel_->colorButton(), &CSkinColorButton::colorChosen, this, &CDotCtrlView::OnColorPicked);
    connect(panel_->clearButton(), &QPushButton::clicked, this, &CDotCtrlView::OnClear);
    connect(panel_->currentPortButton(), &QPushButton::clicked, this, &CDotCtrlView::OnPaintCurrentPort);
    connect(panel_->currentControllerButton(), &QPushButton::clicked, this,
            &CDotCtrlView::OnPaintCurrentController);
    connect(panel_->allButton(), &QPushButton::clicked, this, &CDotCtrlView::OnPaintAll);
    connect(panel_->startStop(), &QPushButton::clicked, this, &CDotCtrlView::OnStartStop);

    chaseTimer_.setTimerType(Qt::PreciseTimer);
    connect(&chaseTimer_, &QTimer::timeout, this, &CDotCtrlView::OnChaseStep);

    setWidget(form_);
}

CDotCtrlView::~CDotCtrlView() {
    // The worker writes the rows and posts to this pane: it goes before either.
    worker_.Stop();
    chaseTimer_.stop();
    // The form's controls go while the pane is still whole: an edit that loses the focus on the way
    // reports to a complete pane (its colour stays queued for a worker that no longer runs).
    delete takeWidget();
}

void CDotCtrlView::OnInitialUpdate() {
    (scopeIndex_ == 0 ? panel_->selectedRadio() : panel_->allRadio())->setChecked(true);

    const QRect listRect = list_->geometry();
    listLeft_ = listRect.left();
    listTop_ = listRect.top();
    listWidth_ = listRect.width();
    listHeight_ = listRect.height();
    settingWidth_ = panel_->width();
    settingHeight_ = panel_->height();

    // A report list with full-row selection, grid lines and its selection shown without focus.
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setShowGrid(true);
    // Tab leaves the list for the next pane instead of walking its cells.
    list_->setTabKeyNavigation(false);
    list_->setWordWrap(false);
    list_->verticalHeader()->hide();
    list_->verticalHeader()->setDefaultSectionSize(list_->fontMetrics().height() + 4);
    list_->horizontalHeader()->setStretchLastSection(false);
    list_->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    const int widths[] = {50, 100, 70, 100};
    for (int column = 0; column < 4; ++column) {
        list_->setColumnWidth(column, widths[column]);
    }
    list_->setColumnWidth(LightListModel::kColor, std::max(0, list_->viewport()->width() - 320));
    model_->SetItemCount(Rows());

    panel_->InitialUpdatePanel();
    panel_->InitialUpdateChase();
    // A test that is running keeps its timer; the button logic only forgets it.
    timerId_ = 0;

    worker_.Start();
    initialised_ = true;
    Relayout(viewport()->width(), viewport()->height());
}

// --- Colour panel ------------------------------------------------------------------------------------

void CDotCtrlView::SetPanelColor(LightColor color) {
    panel_->SetPanelColor(color);
}

void CDotCtrlView::ApplyPanelColor(int refreshList) {
    QueueColor(panel_->ComposePanelColor(), refreshList);
}

void CDotCtrlView::QueueColor(LightColor color, int refreshList) {
    worker_.QueueColor({ToField(color), refreshList, panel_->selectedRowsScope() ? 1 : 0});
}

void CDotCtrlView::OnColorPicked(const QColor& color) {
    // The picked colour goes out as it is: white 0 whatever the white slider shows, GRAY not consulted.
    panel_->ShowPickedColor(color);
    QueueColor(ui::FromQColor(color), 1);
}

bool CDotCtrlView::CheckWiringAndNetwork() {
    if (document_.nodes().empty()) {
        Message(kTextNoWiring);
        return false;
    }
    if (!document_.networkOpen()) {
        Message(kTextNetworkOff);
        return false;
    }
    return true;
}

void CDotCtrlView::Message(std::string_view text) {
    ui::ShowMessageBox(this, Text(text));
}

QObject* CDotCtrlView::CanvasTarget() {
    if (canvasTarget_ == nullptr) {
        canvasTarget_ = window()->findChild<QObject*>(QStringLiteral("CViewpanel"));
    }
    return canvasTarget_.data();
}

void CDotCtrlView::OnClear() {
    // The panel drops to 0 even when a check then refuses.
    SetPanelColor(0);
    if (!CheckWiringAndNetwork()) {
        return;
    }
    bool submitted = false;
    {
        const std::lock_guard guard(document_.stateLock);
        for (stItem& row : table_.rows) {
            row.color = 0;
        }
        document_.BeginLightChange(LightHistory::Kind::Colour, true);
        document_.ClearColours();
        document_.EndLightChange();
        submitted = document_.ClearFrame();
    }
    if (submitted) {
        ui::PostUm(CanvasTarget(), UM_FRAME_CHANGED);
    }
    ui::SendUm(this, UM_LIST_REFRESH, 1);
}

void CDotCtrlView::OnPaintCurrentPort() {
    if (CheckWiringAndNetwork()) {
        const std::lock_guard guard(document_.stateLock);
        document_.PaintCurrentPort();
    }
}

void CDotCtrlView::OnPaintCurrentController() {
    if (CheckWiringAndNetwork()) {
        const std::lock_guard guard(document_.stateLock);
        document_.PaintCurrentController();
    }
}

void CDotCtrlView::OnPaintAll() {
    if (CheckWiringAndNetwork()) {
        const std::lock_guard guard(document_.stateLock);
        document_.PaintAll();
    }
}

// --- Light list -------------------------------------------------------------------------------------

std::vector<stItem> CDotCtrlView::Rows() {
    const std::lock_guard guard(document_.stateLock);
    return table_.rows;
}

void CDotCtrlView::RebuildRows() {
    std::vector<stItem> rows;
    std::vector<int> selected;
    {
        const std::lock_guard guard(document_.stateLock);
        table_.rows.clear();
        table_.selectedRows.clear();
        const std::int32_t c = document_.currentController();
        const std::int32_t p = document_.currentPort();
        const LightList* lights = c >= 0 && p >= 0 ? document_.GetCurrentLights() : nullptr;
        // The column "端口" names the controller's socket, as the port tree does.
        const LayoutInfo* node = document_.currentNode();
        const std::int32_t portNumber =
            node != nullptr && node->physicalPort >= 0 ? node->physicalPort + 1 : p + 1;
        if (lights != nullptr) {
            table_.rows.reserve(lights->size());
            for (std::size_t i = 0; i < lights->size(); ++i) {
                const LightInfo& entry = (*lights)[i];
                table_.rows.push_back({static_cast<std::int32_t>(i) + 1, c + 1, portNumber, entry.lightNumber,
                                       ToField(entry.colour)});
                if (entry.selected != 0) {
                    selected.push_back(static_cast<int>(i));
                }
            }
            // The worker sees the new rows with their selection at once, not the cleared list between.
            table_.selectedRows = selected;
        }
        rows = table_.rows;
    }
    model_->SetItemCount({});
    model_->SetItemCount(std::move(rows));
    SelectRows(selected);
}

void CDotCtrlView::SelectRows(const std::vector<int>& indices) {
    // Runs of neighbouring rows become one range: a port with thousands of selected lights is one call.
    QItemSelection selection;
    for (std::size_t i = 0; i < indices.size();) {
        std::size_t j = i;
        while (j + 1 < indices.size() && indices[j + 1] == indices[j] + 1) {
            ++j;
        }
        selection.select(model_->index(indices[i], 0), model_->index(indices[j], LightListModel::kColor));
        i = j + 1;
    }
    list_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

std::vector<int> CDotCtrlView::SelectedRowIndices() const {
    std::vector<int> indices;
    for (const QModelIndex& index : list_->selectionModel()->selectedRows()) {
        indices.push_back(index.row());
    }
    std::sort(indices.begin(), indices.end());
    return indices;
}

std::vector<int> CDotCtrlView::RowsOfSelectedLights() {
    std::vector<int> indices;
    const LightList* lights = document_.GetCurrentLights();
    if (lights == nullptr) {
        return indices;
    }
    const SortedLightNumbers chosen = SortedLightNumbers::Of(*lights, true);
    for (std::size_t i = 0; i < table_.rows.size(); ++i) {
        if (chosen.Contains(table_.rows[i].lightNumber)) {
            indices.push_back(static_cast<int>(i));
        }
    }
    return indices;
}

void CDotCtrlView::OnListClick() {
    const std::vector<int> selected = SelectedRowIndices();
    std::vector<std::int32_t> numbers;
    bool loadColor = false;
    LightColor rowColor = 0;
    {
        const std::lock_guard guard(document_.stateLock);
        LightList* lights = document_.GetCurrentLights();
        if (lights == nullptr) {
            return;
        }
        // Clearing the flags and selecting the rows' lights is one step of the undo history.
        document_.BeginLightChange();
        for (LightInfo& entry : *lights) {
            entry.selected = 0;
        }
        // Each selected row names its light once for every entry of that number.
        const SortedLightNumbers present = SortedLightNumbers::Of(*lights);
        for (const int index : selected) {
            const std::int32_t lightNumber = table_.rows[static_cast<std::size_t>(index)].lightNumber;
            for (std::size_t k = present.Count(lightNumber); k > 0; --k) {
                numbers.push_back(lightNumber);
            }
        }
        // Every flag was cleared: the port's selection becomes exactly the selected rows' lights.
        document_.SelectLights(numbers, true, true);
        document_.EndLightChange();
        // The colour worker takes the rows of the lights the canvas now shows selected.
        table_.selectedRows = RowsOfSelectedLights();
        if (panel_->selectedRowsScope() && numbers.size() == 1) {
            const auto row =
                std::find_if(table_.rows.rbegin(), table_.rows.rend(),
                             [&numbers](const stItem& r) { return r.lightNumber == numbers.front(); });
            if (row != table_.rows.rend()) {
                loadColor = true;
                rowColor = ToLightColor(row->color);
            }
        }
    }
    if (numbers.empty()) {
        SetPanelColor(0);
    }
    if (loadColor) {
        SetPanelColor(rowColor);
        panel_->colorButton()->setColor(ui::ToQColor(rowColor));
    }
}

void CDotCtrlView::OnListRightClick(const QPoint& globalPos) {
    if (model_->rowCount() == 0) {
        return;
    }
    QMenu menu(QStringLiteral("ListOP"), this);
    menu.setObjectName(QStringLiteral("ListOP"));
    if (!SelectedRowIndices().empty()) {
        QAction* deleteSelected = menu.addAction(tr("删除选中"));
        deleteSelected->setObjectName(QString::number(kCmdDeleteSelected));
    }
    QAction* deleteAll = menu.addAction(tr("删除所有"));
    deleteAll->setObjectName(QString::number(kCmdDeleteAll));
    const QAction* chosen = menuRunner_(menu, globalPos);
    if (chosen == nullptr) {
        return;
    }
    if (chosen != deleteAll) {
        OnDeleteSelected();
    } else if (chosen == deleteAll) {
        OnDeleteAll();
    }
}

void CDotCtrlView::OnDeleteSelected() {
    const std::vector<int> selected = SelectedRowIndices();
    if (selected.empty()) {
        return;
    }
    std::vector<stItem> rows;
    std::vector<int> stillSelected;
    {
        const std::lock_guard guard(document_.stateLock);
        std::vector<std::int32_t> numbers;
        numbers.reserve(selected.size());
        for (const int index : selected) {
            numbers.push_back(table_.rows[static_cast<std::size_t>(index)].lightNumber);
        }
        // The last row of each number goes; the others keep their row numbers, gaps and all.
        RemoveLastRowsOf(table_.rows, numbers);
        document_.RemoveLights(numbers, true);
        // The rows left keep the selection the document keeps (the canvas shows it), in the list and for
        // the colour worker alike.
        table_.selectedRows = RowsOfSelectedLights();
        stillSelected = table_.selectedRows;
        rows = table_.rows;
    }
    model_->SetItemCount(std::move(rows));
    SelectRows(stillSelected);
}

void CDotCtrlView::OnDeleteAll() {
    {
        const std::lock_guard guard(document_.stateLock);
        std::vector<std::int32_t> numbers;
        numbers.reserve(table_.rows.size());
        for (const stItem& row : table_.rows) {
            numbers.push_back(row.lightNumber);
        }
        table_.rows.clear();
        table_.selectedRows.clear();
        document_.RemoveLights(numbers, true);
    }
    model_->SetItemCount({});
}

// --- Automatic channel test -----------------------------------------------------------------------

void CDotCtrlView::OnStartStop() {
    if (!CheckWiringAndNetwork()) {
        return;
    }
    if (timerId_ != 0) {
        chaseTimer_.stop();
        timerId_ = 0;
        panel_->startStop()->setText(tr("启动"));
        return;
    }
    const int period = ChannelChase::PeriodMs(panel_->speed()->value());
    SetPanelColor(0);
    if (period <= 0) {
        Message(kTextDelayTooSmall);
        return;
    }
    std::vector<int> channels;
    for (int channel = 0; channel < CColourPanel::kChannelCount; ++channel) {
        if (panel_->channelChecked(channel)) {
            channels.push_back(channel);
        }
    }
    chase_.Configure(std::move(channels), panel_->roundTrip()->isChecked());
    if (chase_.testChannels().empty()) {
        Message(kTextNoChannelChosen);
        return;
    }
    chase_.Rewind();
    panel_->startStop()->setText(tr("停止"));
    // Starting replaces a timer that still runs from before an initial update.
    chaseTimer_.start(period);
    timerId_ = kChaseTimerId;
}

void CDotCtrlView::OnChaseStep() {
    const std::optional<ChannelChase::Step> step = chase_.Next();
    if (!step) {
        return;
    }
    if (step->cleared) {
        SetPanelColor(0);
    }
    panel_->SetChannel(step->channel, step->level);
    ApplyPanelColor(0);
}

// --- Messages and layout ------------------------------------------------------------------------------

bool CDotCtrlView::event(QEvent* event) {
    switch (ui::UmEvent::MessageOf(event)) {
    case UM_PORT_CHANGED:
        RebuildRows();
        return true;
    case UM_LIST_REFRESH:
        if ((static_cast<const ui::UmEvent*>(event)->wParam() & 1U) != 0) {
            // The same item count again: every row repaints with the colours the worker left.
            model_->SetItemCount(Rows());
        }
        return true;
    default:
        return QScrollArea::event(event);
    }
}

void CDotCtrlView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    Relayout(viewport()->width(), viewport()->height());
}

void CDotCtrlView::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    Relayout(viewport()->width(), viewport()->height());
}

void CDotCtrlView::Relayout(int /*cx*/, int cy) {
    if (!initialised_ || !isVisible()) {
        return;
    }
    // The pane scrolls over the whole form, so that the colour panel, the automatic test and the paint
    // buttons stay reachable in a small window.
    const int formWidth = std::max(listLeft_ + listWidth_, panel_->x() + panel_->width());
    if (cy < listHeight_) {
        // Too low to shrink the list: the controls stay and the pane scrolls.
        scrollTotal_ = QSize(formWidth, std::max(listHeight_, settingHeight_));
    } else {
        scrollTotal_ = QSize(formWidth, scrollTotal_.height());
        list_->setGeometry(listLeft_, listTop_, listWidth_, cy - 5);
        if (cy >= settingHeight_) {
            panel_->setGeometry(panel_->x(), panel_->y(), panel_->width(), cy - 5);
        }
    }
    ApplyFormSize();
}

void CDotCtrlView::ApplyFormSize() {
    // The scroll total says how far the pane scrolls; controls beyond it stay visible while the pane is
    // large enough, as in a scrolled form.
    const QSize client = viewport()->size();
    form_->resize(std::max(scrollTotal_.width(), client.width()),
                  std::max(scrollTotal_.height(), client.height()));
}

} // namespace lumagrid
