#pragma once

#include <QObject>

#include <atomic>

namespace lumagrid {
class CLumagridDoc;
}

namespace lumagrid::ui {

// Says on the user-interface thread that the document submitted a frame or changed its paint scope:
// `changed` is emitted once per turn of the event loop at most, however many frames were painted since
// (the colour worker paints on its own thread; its news is posted here). The document must outlive it.
class FrameWatch : public QObject {
    Q_OBJECT

public:
    explicit FrameWatch(CLumagridDoc& document, QObject* parent = nullptr);
    ~FrameWatch() override;

signals:
    void changed();

protected:
    bool event(QEvent* event) override;

private:
    CLumagridDoc& document_;
    int listener_ = 0;
    std::atomic<bool> posted_{false}; // a notice is on its way: the next frames need none
};

} // namespace lumagrid::ui
