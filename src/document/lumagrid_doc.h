#pragma once

#include "document/document_views.h"
#include "document/frame_image.h"
#include "document/grey_level_buffer.h"
#include "document/layout_info.h"
#include "document/light_history.h"
#include "document/light_info.h"
#include "engine/datagram_sink.h"
#include "engine/output_engine.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace lumagrid {

// The single document of Lumagrid: the whole working state of the operator. It owns the output engine,
// the controller and port records of the loaded wiring, one light list per port with the colour and the
// selection of each light, the current controller and port, the canvas layout numbers, the frame image
// that every paint operation submits to the engine, and the grey-level buffer of the grey-level test.
// The windows call its operations directly; it reaches them only through DocumentViews.
//
// Threads and locks:
// - Every operation runs on the user-interface thread, except that the light list pane's colour worker
//   calls GetCurrentLights, writes colours into the list it returns and calls PaintAll.
// - `stateLock` serialises the worker with the user-interface thread. The worker holds it around its whole
//   apply step; the user-interface thread holds it around every document operation it makes while a
//   worker may run (and around its own reads of the light lists, the records and the frame image that
//   could overlap an apply step). The document's operations never take it themselves: the caller does,
//   so that one caller can group several operations. It is a plain, non-recursive mutex.
// - Lock order: stateLock, then engine.lock. LoadWiring, the paint operations (inside SubmitFrame),
//   ClearFrame, SetGreyLevel, OpenNetwork, CloseNetwork, SetFourColourMode and LastSendError take
//   engine.lock, possibly while the caller holds stateLock; nobody may take stateLock while holding
//   engine.lock.
// - OnGreyTest and the output operations (OpenNetwork, CloseNetwork, SetFourColourMode,
//   SetGreyControllerCount and the output queries) touch nothing that stateLock guards. Call OnGreyTest
//   without stateLock: the grey-level test window stays open for as long as the operator likes and the
//   worker would wait all that time. The worker must not wait for the user-interface thread (a sent
//   message) while holding stateLock.
// - The grey-level buffer is written only by the user-interface thread, through SetGreyLevel, which holds
//   engine.lock for the two bytes because the sender thread reads the buffer under that lock.
class CLumagridDoc {
public:
    // The opener makes the output endpoint: the real UDP multicast one in the program, a recorder in tests.
    explicit CLumagridDoc(engine::EndpointOpener opener = engine::UdpMulticastOpener());
    // Releases the image, the records and the light lists, then the engine stops its sender thread.
    ~CLumagridDoc();
    CLumagridDoc(const CLumagridDoc&) = delete;
    CLumagridDoc& operator=(const CLumagridDoc&) = delete;

    // --- Operations (the windows call them) -------------------------------------------------------

    // Loads a wiring file (UTF-8 path) into the engine under engine.lock and rebuilds everything from
    // the new layout: the light lists are emptied, no port is current, the frame image gets the grid's
    // size with every byte 0, the records are rebuilt, the port tree is refilled and the canvas, then the
    // light list, get UM_PORT_CHANGED. lightCount, cellSize and columnCount are kept. A refused file
    // changes nothing at all: the previous layout, its light lists and the stream stay as they were, and
    // the engine's LastLoadError says why. Returns whether the file was loaded.
    bool LoadWiring(const std::string& path);
    // The second half of LoadWiring, for a layout read elsewhere (OutputEngine::PrepareLayout on a worker
    // thread): installs it and rebuilds, or, when it was refused, changes nothing. Returns layout.ok.
    bool InstallWiring(engine::PreparedLayout&& layout);

    // Makes a record of `nodes` the current port (its controller and port index, its light count) and
    // posts UM_PORT_CHANGED to the canvas, then the light list. The port tree passes port records; a
    // record that is not one of the current records is ignored.
    void SelectPort(const LayoutInfo& record);

    // The current port's light list, created empty on first use; nullptr while no port is current. The
    // pointer stays valid until the next LoadWiring or ClearLightMap.
    LightList* GetCurrentLights();

    // Without toggle: clears the selection of every light of the current port and appends, unselected and
    // with colour 0, each given number that has no entry yet. With toggle: flips the selection of each
    // given number's entry and appends the missing ones selected. The numbers are handled in order (a
    // number named twice toggles twice). Costs n log n in the port's lights and the numbers.
    // Then posts UM_FRAME_CHANGED to the canvas when notifyCanvas is set, else UM_PORT_CHANGED to the
    // light list. Without a current port nothing happens and nothing is posted.
    void SelectLights(std::span<const std::int32_t> numbers, bool toggle, bool notifyCanvas);

    // Removes the entry of each given number from the current port's list (unknown numbers are ignored;
    // the others keep their order), then notifies as SelectLights does. Costs n log n.
    void RemoveLights(std::span<const std::int32_t> numbers, bool notifyCanvas);

    // The paint operations clear the frame image, write the colour of every light of the chosen lists
    // into the light's cell (list order: a later entry on the same cell wins; lights without a cell are
    // skipped), submit the image to the engine and post UM_FRAME_CHANGED to the canvas.
    // PaintCurrentPort: the current port's list (created if it has none).
    // PaintCurrentController: the current controller's lists of ports 0 to 15 (none created).
    // Without a current port both show kTextNoPortSelected and change nothing.
    void PaintCurrentPort();
    void PaintCurrentController();
    // Which of the paint operations made the frame that goes out now (None before the first paint and
    // after a load). Written by the paint operations (also on the colour worker), read by the status line.
    enum class PaintScope { None, CurrentPort, CurrentController, All };
    PaintScope lastPaintScope() const { return lastPaintScope_.load(); }
    // The current controller's port lists, repeated on every controller of the layout at the same port and
    // light numbers. Without a current port it returns silently. The colour worker calls it.
    void PaintAll();

    // --- Painting for the commissioning desk (user-interface thread, stateLock held by the caller) ---

    // The light list of any port of the layout, created empty on first use; the reference stays valid
    // until the next LoadWiring or ClearLightMap. The lists then no longer match the undo history, so
    // undo, redo and recording wait until RestorePaint puts back the lists the history knows.
    LightList& PortLights(PortKey key) {
        historyHeld_ = true;
        return lightMap_[key];
    }
    // Makes the frame image `base` (the whole image; a base of another size clears it instead), writes
    // the lists of `ports` over it as the paint operations do, submits the image and posts
    // UM_FRAME_CHANGED to the canvas. Ports without a list are skipped.
    void PaintPortsOver(std::span<const std::uint8_t> base, std::span<const PortKey> ports);
    // Writes the colours of the given lights of one port's list into the frame image (the first entry of
    // each number; numbers without an entry or a cell are skipped), leaving every other cell as it is,
    // then submits and posts UM_FRAME_CHANGED. One step of a walk changes two lights: this keeps the step
    // independent of the size of the grid.
    void RepaintLights(PortKey key, std::span<const std::int32_t> numbers);
    // Puts back light lists and a frame image saved before (the commissioning desk restores what was
    // painted before it): the lists of the map replace the document's, the image is submitted, the canvas
    // gets UM_FRAME_CHANGED and the light list UM_PORT_CHANGED. An image of another size is not used.
    void RestorePaint(std::map<PortKey, LightList> lights, std::span<const std::uint8_t> image);
    // Tells the light list pane that the current port's list changed (UM_PORT_CHANGED).
    void NotifyLightListChanged();

    // Sets the colour of every entry of every light list to 0; nothing is painted, submitted or posted.
    void ClearColours();

    // Writes one cell of the frame image; cells outside the grid and an image without pixels are skipped.
    void SetFramePixel(std::int32_t x, std::int32_t y, LightColor colour);
    // Sets every byte of the frame image to 0 and submits it (the colour panel's "清空"); nothing is
    // posted, the caller tells the canvas. False, with nothing submitted, while the image has no pixels
    // (before the first load). Caller holds stateLock.
    bool ClearFrame();

    // Stores a 16-bit level for channel 1 to 256 (high byte first) under engine.lock. 0, or -1 with
    // nothing changed for another channel.
    int SetGreyLevel(std::int32_t channel, std::uint16_t level);

    // --- The output (user-interface thread unless said otherwise; stateLock not needed) -------------

    // Opens the output endpoint on a local IPv4 address (dotted text); the engine closes any open one
    // first. 0 on success; -2 after showing kTextNetworkError.
    int OpenNetwork(const std::string& address);
    // Closes the output endpoint, if one is open: the stream stops until the next OpenNetwork.
    void CloseNetwork();
    // Whether the output endpoint is open, so that frames go out every period. Any thread.
    bool networkOpen() const { return engine.networkOpen.load(); }

    // The four-colour mode and white level of the output: frames submitted from now on are converted
    // with them (the frame already submitted is not converted again). FourColourMode::Disabled, 0 turns
    // the conversion off.
    void SetFourColourMode(engine::FourColourMode mode, std::uint8_t whiteLevel);

    // The grey-level test's controller count: kept for the next opening of the window and streamed from
    // the sender's next pass. Counts below 1 are ignored.
    void SetGreyControllerCount(std::int32_t count);

    // Datagrams sent whole and datagrams the system would not take, since the document was made, as of
    // the sender's last completed pass. Any thread.
    std::uint64_t datagramsSent() const { return engine.DatagramsSent(); }
    std::uint64_t datagramsFailed() const { return engine.DatagramsFailed(); }
    // Why the last datagram that failed was refused; empty before the first failure.
    std::string LastSendError() { return engine.LastSendError(); }

    // Records the document's windows (the canvas pane's initial update calls it). `views` carries every
    // call to them; `present` says which windows exist, and only those get messages. If the main window
    // exists it is sent UM_VIEWS_READY, and this returns once it has been handled. A null `views` records
    // none. Until the first call nothing is posted and no message box can be shown.
    void AttachViews(DocumentViews* views, AttachedViews present);

    // The grey-level test: points the engine's grey source at the grey-level buffer, switches the engine
    // to grey levels, runs the test window modally and switches back to frames when it has closed (also if
    // the window throws). Needs neither a layout nor an open network.
    void OnGreyTest();

    // --- Undo and redo of the light lists ------------------------------------------------------------

    // Brackets a change of the light lists that a window makes in several moves (clear the flags, then
    // select), so that it becomes one step of the history. The document's own SelectLights and
    // RemoveLights bracket themselves; brackets nest and the outermost one records. `allPorts` watches
    // every port's list (ClearColours), otherwise the current port's. `open` at the end keeps a colour
    // step open for the next colour of the same drag. Callers hold stateLock.
    void BeginLightChange(LightHistory::Kind kind = LightHistory::Kind::Lights, bool allPorts = false);
    void EndLightChange(bool open = false);

    // Undoes or redoes the last step (at least 100 are kept). A step on a port that is not current makes
    // that port current first, so that the operator sees what changed; the canvas and the light list are
    // told, and a colour step is painted and submitted as the colour worker paints. False when there is
    // nothing to undo or redo.
    bool Undo();
    bool Redo();
    const LightHistory& history() const { return history_; }

    // Told, with stateLock held and on the thread that made it, of every change of the light lists (a
    // recorded step, an undo, a redo) with the ports whose lists changed. The work store keeps them.
    using LightsChangedHandler = std::function<void(const std::vector<PortKey>& ports)>;
    void SetLightsChangedHandler(LightsChangedHandler handler) { lightsChanged_ = std::move(handler); }

    // Told after every frame the document submits, every change of the paint scope and every choice of a
    // current port, on the thread that made it (the colour worker paints too), with the caller's locks
    // held (stateLock, possibly engine.lock): a listener returns at once, takes none of the document's
    // locks and hands the news to its own thread. The listeners' own lock is taken last. Returns the id
    // for RemoveChangeListener; once that has returned the listener is not called again. Any thread.
    using ChangeListener = std::function<void()>;
    int AddChangeListener(ChangeListener listener);
    void RemoveChangeListener(int id);

    // Replaces the light lists with ones kept from an earlier session (after a load, before any port is
    // chosen); nothing is recorded or posted. Keys of ports the layout does not have are dropped.
    void RestoreLightMap(std::map<PortKey, LightList> lists);

    // --- Steps of a load, public for the windows' tests ---------------------------------------------

    // A new frame image of frameWidth x frameHeight cells, every byte 0.
    void RebuildFrameImage();
    // Rebuilds `nodes` from the engine's layout, refills the port tree, forgets the current record and
    // posts UM_PORT_CHANGED to the canvas, then the light list.
    void RebuildNodes();
    // Deletes every light list; no controller or port is current.
    void ClearLightMap();

    // --- State (read by the windows) --------------------------------------------------------------

    // One controller record per controller of the layout, each owning its port records.
    const std::vector<std::unique_ptr<LayoutInfo>>& nodes() const { return nodes_; }
    std::int32_t currentController() const { return currentController_; } // -1: none
    std::int32_t currentPort() const { return currentPort_; }             // -1: none
    // Lights of the current port: the canvas lays out this many cells. 169 until a port is chosen.
    std::int32_t lightCount() const { return lightCount_; }
    // The path of the wiring file the engine holds (the last one LoadWiring accepted); empty before.
    const std::string& wiringPath() const { return wiringPath_; }
    // The port record last chosen, or nullptr.
    const LayoutInfo* currentNode() const { return currentNode_; }
    // Every port's light list under its PortKey; a port has one once it has been current.
    const std::map<PortKey, LightList>& lightMap() const { return lightMap_; }
    // The list of a port if it has one, else nullptr; never creates one.
    const LightList* FindLights(PortKey key) const;

    std::int32_t frameWidth() const { return frameWidth_; }
    std::int32_t frameHeight() const { return frameHeight_; }
    // Changed only by the document's operations (ClearFrame for the colour panel's "清空").
    const FrameImage& frameImage() const { return frameImage_; }
    std::uint8_t bitsPerPixel() const { return bitsPerPixel_; }

    // Read freely on the user-interface thread (the only writer); write only through SetGreyLevel.
    const GreyLevelBuffer& greyLevelBuffer() const { return greyLevelBuffer_; }

    // --- Settings written directly by the windows (user-interface thread) --------------------------

    std::int32_t cellSize = 25;           // canvas cell size in pixels (tool bar size box)
    std::int32_t columnCount = 16;        // canvas cells per row (tool bar columns box)
    std::int32_t greyControllerCount = 1; // grey-level test: controllers, kept between openings
    std::int32_t greyChannelCount = 8;    // grey-level test: channels 1 to 256, kept between openings

    // Serialises the colour worker's apply step with the user-interface thread's changes (see above).
    std::mutex stateLock;

private:
    bool Attached(ViewId target) const;
    void Post(ViewId target, int message);
    void ShowMessage(std::string_view text);
    bool HasCurrentPort() const { return currentController_ >= 0 && currentPort_ >= 0; }
    void PaintList(const LightList& lights, std::int32_t controller, std::int32_t port);
    std::span<const engine::LightPoint> PortPositions(std::int32_t controller, std::int32_t port) const;
    void SubmitAndPost();
    void NotifyChangeListeners();

    DocumentViews* views_ = nullptr;
    AttachedViews present_;

    std::vector<std::unique_ptr<LayoutInfo>> nodes_;
    std::string wiringPath_;
    std::int32_t currentController_ = 0;
    std::int32_t currentPort_ = 0;
    std::int32_t lightCount_ = 169;
    const LayoutInfo* currentNode_ = nullptr;
    std::map<PortKey, LightList> lightMap_;
    FrameImage frameImage_;
    std::uint8_t bitsPerPixel_ = 32;
    std::int32_t frameWidth_ = 0;
    std::int32_t frameHeight_ = 0;
    GreyLevelBuffer greyLevelBuffer_{};

    bool ApplyHistory(bool undo);
    LightHistory history_;
    bool historyHeld_ = false; // the commissioning desk has the lists (PortLights until RestorePaint)
    int changeDepth_ = 0;      // nesting of BeginLightChange
    LightHistory::Kind changeKind_ = LightHistory::Kind::Lights;
    std::map<PortKey, LightList> changeBefore_; // the watched lists as they were at the outermost Begin
    LightsChangedHandler lightsChanged_;
    std::atomic<PaintScope> lastPaintScope_{PaintScope::None};
    std::mutex changeListenersLock_; // guards the two below; taken after every other lock
    std::vector<std::pair<int, ChangeListener>> changeListeners_;
    int nextChangeListener_ = 1;

public:
    // Declared last so that it is destroyed first: its sender thread reads the grey-level buffer through
    // its grey-level source and must have stopped before the buffer goes. The windows go through the
    // document's operations; the commissioning functions, the tools and the tests read it directly.
    engine::OutputEngine engine;
};

} // namespace lumagrid
