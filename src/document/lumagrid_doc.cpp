/*
 * Turns the operator's choices of ports, lights and colours into the frame image that the output
 * engine streams. Installing a layout resets the lists, the history and the records; after that
 * the light lists, keyed by a number that joins controller and port, are the source for painting.
 * SelectLights and RemoveLights edit the current list between BeginLightChange and EndLightChange,
 * which compare the lists before and after to make one history step. Painting goes from list entry
 * through the port's position table to a cell of the image, and SubmitAndPost then passes the
 * image to the engine, the canvas and the change listeners.
 */
#include "document/lumagrid_doc.h"

#include "document/light_numbers.h"
#include "document/messages.h"
#include "document/texts.h"

#include <algorithm>
#include <array>
#include <utility>

namespace lumagrid {

namespace {

// Puts the engine back to frames when the grey-level test window has closed, however it closed.
class FrameModeRestorer {
public:
    explicit FrameModeRestorer(engine::OutputEngine& engine) : engine_(engine) {}
    ~FrameModeRestorer() { engine_.outputMode = engine::OutputMode::Frames; }
    FrameModeRestorer(const FrameModeRestorer&) = delete;
    FrameModeRestorer& operator=(const FrameModeRestorer&) = delete;

private:
    engine::OutputEngine& engine_;
};

// The numbers of `numbers` that `present` lacks, each once, in the order in which they first come.
std::vector<std::int32_t> NewNumbers(std::span<const std::int32_t> numbers,
                                     const SortedLightNumbers& present) {
    // The position is kept so that the order of arrival survives the sorting. With numbers 7, 3,
    // 7, 5 and 5 already present, this collects (7,0), (3,1), (7,2).
    std::vector<std::pair<std::int32_t, std::size_t>> missing; // number, position
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (!present.Contains(numbers[i])) {
            missing.emplace_back(numbers[i], i);
        }
    }
    // Pairs sort by number, then by position, so the earliest naming leads each group of equals
    // and is the one std::unique keeps: (3,1), (7,0), (7,2) becomes (3,1), (7,0).
    std::sort(missing.begin(), missing.end());
    missing.erase(std::unique(missing.begin(), missing.end(),
                              [](const auto& a, const auto& b) { return a.first == b.first; }),
                  missing.end());
    // Back to the order of first naming: the example ends as 7, 3.
    std::sort(missing.begin(), missing.end(),
              [](const auto& a, const auto& b) { return a.second < b.second; });
    std::vector<std::int32_t> added;
    added.reserve(missing.size());
    for (const auto& [number, position] : missing) {
        added.push_back(number);
    }
    return added;
}

} // namespace

CLumagridDoc::CLumagridDoc(engine::EndpointOpener opener) : engine(std::move(opener)) {}

CLumagridDoc::~CLumagridDoc() {
    // The image, the records and the lists go first; the engine (the last member) then stops its sender
    // thread, which may still be reading the grey-level buffer.
    frameImage_.Reset(0, 0);
    // currentNode_ only points into nodes_, so it is dropped before the records it may point to
    // are destroyed.
    currentNode_ = nullptr;
    nodes_.clear();
    ClearLightMap();
}

bool CLumagridDoc::LoadWiring(const std::string& path) {
    return InstallWiring(engine::OutputEngine::PrepareLayout(path));
}

bool CLumagridDoc::InstallWiring(engine::PreparedLayout&& layout) {
    // Copied out first, because the layout is moved into the engine below and its path is still
    // needed once the engine has accepted it.
    std::string path = layout.path;
    {
        // The sender thread takes this lock around each pass, so it never sees a half-loaded layout.
        std::lock_guard engineLock(engine.lock);
        if (!engine.InstallLayout(std::move(layout)))
            return false; // refused: the layout, the light lists and the stream stay as they were
    }
    // From here on engine.lock is free again, so the view calls and the change listeners below do
    // not hold up the sender thread. The frame size must be stored before RebuildFrameImage, which
    // reads it.
    wiringPath_ = std::move(path);
    frameWidth_ = engine.width();
    frameHeight_ = engine.height();
    // The old keys name controllers and ports of the previous layout and would point at other
    // lights in the new one, so lists, history and current port go together.
    ClearLightMap();
    lastPaintScope_ = PaintScope::None;
    RebuildFrameImage();
    RebuildNodes();
    NotifyChangeListeners();
    return true;
}

void CLumagridDoc::SelectPort(const LayoutInfo& record) {
    // Only a record of the current tree can be chosen; a stale one from before the last load would leave
    // currentNode dangling.
    const bool known = std::any_of(nodes_.begin(), nodes_.end(), [&record](const auto& controller) {
        // Records are compared by address, not by content, so a copy of a current record is
        // refused too.
        return controller.get() == &record ||
               std::any_of(controller->children.begin(), controller->children.end(),
                           [&record](const auto& port) { return port.get() == &record; });
    });
    if (!known) {
        return;
    }
    currentController_ = record.controllerIndex;
    currentPort_ = record.portIndex;
    currentNode_ = &record;
    lightCount_ = record.count;
    Post(ViewId::Canvas, UM_PORT_CHANGED);
    Post(ViewId::LightListPane, UM_PORT_CHANGED);
    NotifyChangeListeners();
}

LightList* CLumagridDoc::GetCurrentLights() {
    if (!HasCurrentPort()) {
        return nullptr;
    }
    // Indexing the map creates the missing list. Adding lists for other ports does not move this
    // one, but RestorePaint and RestoreLightMap replace the whole map, so a pointer must not be
    // kept across them.
    return &lightMap_[MakePortKey(currentController_, currentPort_)];
}

const LightList* CLumagridDoc::FindLights(PortKey key) const {
    auto it = lightMap_.find(key);
    return it == lightMap_.end() ? nullptr : &it->second;
}

void CLumagridDoc::SelectLights(std::span<const std::int32_t> numbers, bool toggle, bool notifyCanvas) {
    LightList* lights = GetCurrentLights();
    if (lights == nullptr) {
        return;
    }
    // Opened only after the check for a list, so the early return cannot leave a bracket open.
    // Every path from here on must reach EndLightChange.
    BeginLightChange();
    if (!toggle) {
        for (LightInfo& entry : *lights) {
            entry.selected = 0;
        }
    }
    // Every time a number is named its entry toggles; a number without an entry gets one at the end (in
    // the order the numbers first come), selected when toggling, and toggles for each further naming.
    const SortedLightNumbers named(std::vector<std::int32_t>(numbers.begin(), numbers.end()));
    // Taken before anything is appended: it decides which numbers count as new.
    const SortedLightNumbers present = SortedLightNumbers::Of(*lights);
    if (toggle) {
        for (LightInfo& entry : *lights) {
            // Only an odd number of namings changes the flag. Toggling 4, 4, 9 leaves the entry of
            // 4 as it was and flips that of 9.
            if (named.Count(entry.lightNumber) % 2 == 1) {
                entry.selected = entry.selected == 0 ? 1 : 0;
            }
        }
    }
    // NewNumbers gives each missing number once, which keeps the list free of duplicates even when
    // the input has them. A missing number that is toggled twice still gets an entry, but an
    // unselected one.
    for (const std::int32_t number : NewNumbers(numbers, present)) {
        lights->push_back(LightInfo{number, 0, toggle && named.Count(number) % 2 == 1 ? 1 : 0});
    }
    EndLightChange();
    Post(notifyCanvas ? ViewId::Canvas : ViewId::LightListPane,
         notifyCanvas ? UM_FRAME_CHANGED : UM_PORT_CHANGED);
}

void CLumagridDoc::RemoveLights(std::span<const std::int32_t> numbers, bool notifyCanvas) {
    LightList* lights = GetCurrentLights();
    if (lights == nullptr) {
        return;
    }
    BeginLightChange();
    // A port's list holds no light number twice: every named entry goes, the others keep their order.
    const SortedLightNumbers named(std::vector<std::int32_t>(numbers.begin(), numbers.end()));
    std::erase_if(*lights, [&named](const LightInfo& entry) { return named.Contains(entry.lightNumber); });
    EndLightChange();
    Post(notifyCanvas ? ViewId::Canvas : ViewId::LightListPane,
         notifyCanvas ? UM_FRAME_CHANGED : UM_PORT_CHANGED);
}

void CLumagridDoc::PaintCurrentPort() {
    if (!HasCurrentPort()) {
        ShowMessage(kTextNoPortSelected);
        return;
    }
    frameImage_.Clear();
    PaintList(*GetCurrentLights(), currentController_, currentPort_);
    // Set before SubmitAndPost, because the listeners called there may read the scope and should
    // find the one that belongs to this frame.
    lastPaintScope_ = PaintScope::CurrentPort;
    SubmitAndPost();
}

void CLumagridDoc::PaintCurrentController() {
    // The record is checked as well as the indices: RebuildNodes called on its own forgets the
    // record but leaves the indices standing.
    if (!HasCurrentPort() || currentNode_ == nullptr) {
        ShowMessage(kTextNoPortSelected);
        return;
    }
    frameImage_.Clear();
    for (std::int32_t port = 0; port < kPortsPerController; ++port) {
        // FindLights is used rather than indexing the map, so that painting does not create empty
        // lists for ports that have none.
        if (const LightList* lights = FindLights(MakePortKey(currentController_, port))) {
            PaintList(*lights, currentController_, port);
        }
    }
    lastPaintScope_ = PaintScope::CurrentController;
    SubmitAndPost();
}

void CLumagridDoc::PaintAll() {
    if (!HasCurrentPort() || currentNode_ == nullptr) {
        return;
    }
    frameImage_.Clear();
    // The current controller's lists, looked up once and laid onto every controller.
    std::array<const LightList*, kPortsPerController> pattern{};
    for (std::int32_t port = 0; port < kPortsPerController; ++port) {
        pattern[static_cast<std::size_t>(port)] = FindLights(MakePortKey(currentController_, port));
    }
    // The index in nodes_ serves as the controller index, so the records must stand in the same
    // order as the engine's controllers. With a list on port 5 of the current controller, port 5
    // of every controller is painted from it; where a controller lacks that port, PortPositions
    // returns an empty table and PaintList draws nothing.
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        if (nodes_[i]->kind != LayoutInfo::kController) {
            continue;
        }
        for (std::int32_t port = 0; port < kPortsPerController; ++port) {
            if (const LightList* lights = pattern[static_cast<std::size_t>(port)]) {
                PaintList(*lights, static_cast<std::int32_t>(i), port);
            }
        }
    }
    lastPaintScope_ = PaintScope::All;
    SubmitAndPost();
}

void CLumagridDoc::PaintPortsOver(std::span<const std::uint8_t> base, std::span<const PortKey> ports) {
    std::span<std::uint8_t> image = frameImage_.bytes();
    // A copy is made only between equal sizes, since a longer base would write past the end of the
    // image.
    if (base.size() == image.size()) {
        std::copy(base.begin(), base.end(), image.begin());
    } else {
        frameImage_.Clear();
    }
    for (const PortKey key : ports) {
        if (const LightList* lights = FindLights(key)) {
            // Splits the key into controller and port. With 16 ports per controller, key 35 is
            // controller 2, port 3.
            PaintList(*lights, key / kPortsPerController, key % kPortsPerController);
        }
    }
    SubmitAndPost();
}

void CLumagridDoc::RepaintLights(PortKey key, std::span<const std::int32_t> numbers) {
    const LightList* lights = FindLights(key);
    if (lights == nullptr) {
        return;
    }
    const std::span<const engine::LightPoint> positions =
        PortPositions(key / kPortsPerController, key % kPortsPerController);
    for (const std::int32_t number : numbers) {
        // Light numbers start at 1, so 0 and negative numbers must be stopped before the
        // subtraction below is cast to an unsigned index.
        if (number < 1 || static_cast<std::size_t>(number) > positions.size()) {
            continue;
        }
        // A list built in light order holds light n at n - 1; anything else is searched.
        const auto at = static_cast<std::size_t>(number - 1);
        // The number at that index is compared as well, because removing or appending entries
        // shifts the list. With light 2 removed, index 2 holds light 4, so light 3 has to be
        // searched for.
        const LightInfo* entry =
            at < lights->size() && (*lights)[at].lightNumber == number ? &(*lights)[at] : nullptr;
        if (entry == nullptr) {
            auto it = std::find_if(lights->begin(), lights->end(),
                                   [number](const LightInfo& e) { return e.lightNumber == number; });
            if (it == lights->end()) {
                continue;
            }
            entry = &*it;
        }
        const engine::LightPoint& cell = positions[at];
        // A negative coordinate marks a light that has no cell in the grid.
        if (cell.x >= 0 && cell.y >= 0) {
            SetFramePixel(cell.x, cell.y, entry->colour);
        }
    }
    SubmitAndPost();
}

void CLumagridDoc::RestorePaint(std::map<PortKey, LightList> lights, std::span<const std::uint8_t> image) {
    lightMap_ = std::move(lights);
    // The lists are again those the history's diffs were made from, so recording, undo and redo
    // may go on.
    historyHeld_ = false;
    std::span<std::uint8_t> frame = frameImage_.bytes();
    if (image.size() == frame.size()) {
        std::copy(image.begin(), image.end(), frame.begin());
    }
    // Submitted even when the saved image did not fit; the frame image then goes out as it stands.
    SubmitAndPost();
    Post(ViewId::LightListPane, UM_PORT_CHANGED);
}

void CLumagridDoc::NotifyLightListChanged() {
    Post(ViewId::LightListPane, UM_PORT_CHANGED);
}

void CLumagridDoc::ClearColours() {
    for (auto& [key, lights] : lightMap_) {
        for (LightInfo& entry : lights) {
            entry.colour = 0;
        }
    }
}

void CLumagridDoc::SetFramePixel(std::int32_t x, std::int32_t y, LightColor colour) {
    // The image has the engine's grid size after every load; before the first load it has no pixels.
    frameImage_.SetPixel(x, y, colour);
}

bool CLumagridDoc::ClearFrame() {
    if (!frameImage_.HasPixels()) {
        return false;
    }
    frameImage_.Clear();
    engine.SubmitFrame(frameImage_.bytes());
    return true;
}

int CLumagridDoc::SetGreyLevel(std::int32_t channel, std::uint16_t level) {
    if (channel < 1 || channel > kGreyChannelCount) {
        return -1;
    }
    // Two bytes per channel, counted from 1: channel 3 starts at byte 4, and level 0x1234 is
    // stored there as 0x12, 0x34. The range check above keeps the offset inside the buffer.
    const std::size_t at = 2 * static_cast<std::size_t>(channel - 1);
    // The sender thread reads the buffer under engine.lock: it sees both bytes of a level or neither.
    std::lock_guard engineLock(engine.lock);
    greyLevelBuffer_[at] = static_cast<std::uint8_t>(level >> 8);
    greyLevelBuffer_[at + 1] = static_cast<std::uint8_t>(level);
    return 0;
}

int CLumagridDoc::OpenNetwork(const std::string& address) {
    if (engine.OpenEndpoint(address) != 0) {
        ShowMessage(kTextNetworkError);
        return -2;
    }
    return 0;
}

void CLumagridDoc::CloseNetwork() {
    engine.CloseEndpoint();
}

void CLumagridDoc::SetFourColourMode(engine::FourColourMode mode, std::uint8_t whiteLevel) {
    engine.fourColourMode = mode;
    engine.whiteLevel = whiteLevel;
    // The high-brightness mode's weights are built here, not on the next submit.
    engine.RebuildConversionTables();
}

void CLumagridDoc::SetGreyControllerCount(std::int32_t count) {
    if (count < 1) {
        return;
    }
    greyControllerCount = count;
    engine.greyControllers = count;
}

void CLumagridDoc::AttachViews(DocumentViews* views, AttachedViews present) {
    views_ = views;
    // Without views every presence flag is cleared, so a set flag implies that views_ is not null.
    // The call below relies on that.
    present_ = views != nullptr ? present : AttachedViews{};
    if (present_.mainWindow) {
        views_->SendViewsReady();
    }
}

void CLumagridDoc::OnGreyTest() {
    // The source is set before the mode, so the sender does not start on grey levels without the
    // buffer to read them from.
    engine.SetGreySource(greyLevelBuffer_);
    engine.outputMode = engine::OutputMode::GreyLevels;
    // Lives until the end of the method, which is after the modal window has returned or thrown.
    // With no views attached the engine goes straight back to frames.
    FrameModeRestorer restorer(engine);
    if (views_ != nullptr) {
        views_->RunGreyTestModal(*this);
    }
}

void CLumagridDoc::RebuildFrameImage() {
    frameImage_.Reset(frameWidth_, frameHeight_);
}

void CLumagridDoc::RebuildNodes() {
    // Cleared before the records are destroyed, so currentNode_ never points at a deleted one.
    // Afterwards a port has to be chosen again from the new records.
    currentNode_ = nullptr;
    nodes_.clear();
    BuildNodes(engine.controllers(), nodes_);
    if (present_.portTree && views_ != nullptr) {
        views_->FillPortTree(nodes_);
    }
    Post(ViewId::Canvas, UM_PORT_CHANGED);
    Post(ViewId::LightListPane, UM_PORT_CHANGED);
}

void CLumagridDoc::ClearLightMap() {
    lightMap_.clear();
    // The steps are diffs against the lists just deleted and could not be applied to new ones.
    history_.Clear();
    historyHeld_ = false;
    // Abandons a bracket that is still open. Its EndLightChange then finds depth 0 and does
    // nothing, so lists of the old layout are not compared with those of the new one.
    changeDepth_ = 0;
    changeBefore_.clear();
    currentController_ = -1;
    currentPort_ = -1;
}

void CLumagridDoc::BeginLightChange(LightHistory::Kind kind, bool allPorts) {
    // Only the outermost call goes on, so its kind and its choice of ports hold for the whole
    // bracket and those of nested calls are ignored.
    if (changeDepth_++ > 0) {
        return;
    }
    changeKind_ = kind;
    changeBefore_.clear();
    if (allPorts) {
        // Copies every existing list. A list first created inside the bracket has no entry here,
        // so EndLightChange does not look at it.
        changeBefore_ = lightMap_;
    } else if (HasCurrentPort()) {
        const PortKey key = MakePortKey(currentController_, currentPort_);
        const LightList* lights = FindLights(key);
        // A port without a list is watched as an empty one, so its first lights show up as a
        // change. The key is fixed here: choosing another port inside the bracket does not alter
        // what is watched.
        changeBefore_.emplace(key, lights != nullptr ? *lights : LightList{});
    }
}

void CLumagridDoc::EndLightChange(bool open) {
    // Two nested Begins give depth 2; the first End lowers it to 1 and returns, the second reaches
    // 0 and records. An End without a Begin stops at the first test, so the depth cannot become
    // negative.
    if (changeDepth_ == 0 || --changeDepth_ > 0) {
        return;
    }
    LightHistory::Step step;
    step.kind = changeKind_;
    step.open = open;
    std::vector<PortKey> changed;
    for (const auto& [key, before] : changeBefore_) {
        const LightList* now = FindLights(key);
        // A list that has disappeared since the bracket opened counts as empty, so its lights are
        // recorded as removed.
        LightListDiff diff = LightListDiff::Between(before, now != nullptr ? *now : LightList{});
        if (!diff.empty()) {
            changed.push_back(key);
            step.ports.push_back({key, std::move(diff)});
        }
    }
    changeBefore_.clear();
    // While the commissioning desk holds the lists, a change is not undoable: its diff would not fit
    // the lists the history knows once the desk puts them back.
    if (!historyHeld_) {
        history_.Record(std::move(step));
    }
    // The handler is told even while the history is held, since the lists did change. A bracket
    // that changed nothing calls nobody.
    if (!changed.empty() && lightsChanged_) {
        lightsChanged_(changed);
    }
}

bool CLumagridDoc::Undo() {
    return ApplyHistory(true);
}

bool CLumagridDoc::Redo() {
    return ApplyHistory(false);
}

bool CLumagridDoc::ApplyHistory(bool undo) {
    if (historyHeld_ || (undo ? !history_.CanUndo() : !history_.CanRedo())) {
        return false;
    }
    // Read before the step is applied, because afterwards the last step done or undone is a
    // different one.
    const LightHistory::Kind kind = undo ? history_.lastDoneKind() : history_.lastUndoneKind();
    // The history changes lightMap_ in place and returns the ports it touched. No bracket is
    // opened around this, so an undo does not itself become a new step.
    const std::vector<PortKey> ports = undo ? history_.Undo(lightMap_) : history_.Redo(lightMap_);
    // A step on another port brings that port into view.
    if (ports.size() == 1 &&
        (!HasCurrentPort() || ports.front() != MakePortKey(currentController_, currentPort_))) {
        // A step over several ports leaves the current port alone, as no single one of them could
        // be shown.
        const std::int32_t controller = ports.front() / kPortsPerController;
        const std::int32_t port = ports.front() % kPortsPerController;
        if (controller >= 0 && static_cast<std::size_t>(controller) < nodes_.size()) {
            for (const auto& record : nodes_[static_cast<std::size_t>(controller)]->children) {
                // The port is looked up by its index, and the four fields change together as in
                // SelectPort. If no record matches, the current port stays.
                if (record->portIndex == port) {
                    currentController_ = controller;
                    currentPort_ = port;
                    currentNode_ = record.get();
                    lightCount_ = record->count;
                }
            }
        }
    }
    // Comes after the change of port, because PaintAll takes its pattern from the current
    // controller. The paint scope becomes All, whatever was painted before.
    if (kind == LightHistory::Kind::Colour) {
        PaintAll();
    }
    Post(ViewId::Canvas, UM_PORT_CHANGED);
    Post(ViewId::LightListPane, UM_PORT_CHANGED);
    if (lightsChanged_) {
        lightsChanged_(ports);
    }
    return true;
}

void CLumagridDoc::RestoreLightMap(std::map<PortKey, LightList> lists) {
    // Filtered before the lists are installed. Division truncates toward zero, so with 16 ports
    // key -1 gives controller 0 and port -1; this is why the port is tested for being negative
    // too. The controller is checked first because it then indexes nodes_.
    std::erase_if(lists, [this](const auto& entry) {
        const std::int32_t controller = entry.first / kPortsPerController;
        const std::int32_t port = entry.first % kPortsPerController;
        return controller < 0 || static_cast<std::size_t>(controller) >= nodes_.size() || port < 0 ||
               static_cast<std::size_t>(port) >=
                   nodes_[static_cast<std::size_t>(controller)]->children.size();
    });
    lightMap_ = std::move(lists);
    // Steps recorded so far belong to the lists just replaced.
    history_.Clear();
}

bool CLumagridDoc::Attached(ViewId target) const {
    if (views_ == nullptr) {
        return false;
    }
    switch (target) {
    case ViewId::Canvas:
        return present_.canvas;
    case ViewId::LightListPane:
        return present_.lightList;
    case ViewId::MainWindow:
        return present_.mainWindow;
    }
    return false;
}

void CLumagridDoc::Post(ViewId target, int message) {
    // Messages for a window that does not exist are dropped, not kept for later, so callers may
    // post without checking.
    if (Attached(target)) {
        views_->PostMessage(target, message, 0, 0);
    }
}

void CLumagridDoc::ShowMessage(std::string_view text) {
    if (views_ != nullptr) {
        views_->ShowMessage(text);
    }
}

void CLumagridDoc::PaintList(const LightList& lights, std::int32_t controller, std::int32_t port) {
    // The cell of light n is what the engine's GetLightPosition(controller, port, n) gives; the port's
    // table is looked up once here instead of once per light, which halves the cost of a 1M-light paint.
    const std::span<const engine::LightPoint> positions = PortPositions(controller, port);
    for (const LightInfo& entry : lights) {
        if (entry.lightNumber < 1 || static_cast<std::size_t>(entry.lightNumber) > positions.size()) {
            continue;
        }
        // Light n sits at index n - 1 of the table; the check above excludes 0, negative numbers
        // and numbers beyond the wired lights.
        const engine::LightPoint& cell = positions[static_cast<std::size_t>(entry.lightNumber - 1)];
        if (cell.x >= 0 && cell.y >= 0) {
            SetFramePixel(cell.x, cell.y, entry.colour);
        }
    }
}

std::span<const engine::LightPoint> CLumagridDoc::PortPositions(std::int32_t controller,
                                                                std::int32_t port) const {
    const auto& controllers = engine.controllers();
    if (controller < 0 || static_cast<std::size_t>(controller) >= controllers.size()) {
        return {};
    }
    const engine::ControllerLayout& layout = controllers[static_cast<std::size_t>(controller)];
    // The port must lie within both the stated port count and the stored ports, since the two may
    // differ.
    if (port < 0 || port >= layout.portCount || static_cast<std::size_t>(port) >= layout.ports.size()) {
        return {};
    }
    const engine::PortLayout& wired = layout.ports[static_cast<std::size_t>(port)];
    const auto count = static_cast<std::size_t>(std::max(wired.lightCount, 0));
    // The smaller of the stated light count and the stored positions wins: 170 lights with 100
    // positions give 100, and a negative count gives none. The span points into the engine's
    // layout and must not be kept across the installation of another.
    return std::span<const engine::LightPoint>(wired.positions)
        .first(std::min(count, wired.positions.size()));
}

void CLumagridDoc::SubmitAndPost() {
    // The whole image goes to the engine, which ignores it unless it has the size of the loaded grid
    // (and ignores an image without pixels).
    if (frameImage_.HasPixels()) {
        engine.SubmitFrame(frameImage_.bytes());
    }
    Post(ViewId::Canvas, UM_FRAME_CHANGED);
    NotifyChangeListeners();
}

int CLumagridDoc::AddChangeListener(ChangeListener listener) {
    const std::lock_guard guard(changeListenersLock_);
    changeListeners_.emplace_back(nextChangeListener_, std::move(listener));
    // The id just stored is returned and the counter moves on under the same lock, so no two
    // listeners share an id.
    return nextChangeListener_++;
}

void CLumagridDoc::RemoveChangeListener(int id) {
    // Waits for a round of notifications in progress, which holds the same lock; this is what lets
    // the caller destroy what the listener uses once this returns.
    const std::lock_guard guard(changeListenersLock_);
    std::erase_if(changeListeners_, [id](const auto& entry) { return entry.first == id; });
}

void CLumagridDoc::NotifyChangeListeners() {
    // Held while the listeners run. The mutex is not recursive, so a listener must not add or
    // remove listeners or call a document operation that notifies.
    const std::lock_guard guard(changeListenersLock_);
    for (const auto& [id, listener] : changeListeners_) {
        listener();
    }
}

} // namespace lumagrid
