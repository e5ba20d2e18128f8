#pragma once

#include <QObject>

#include <atomic>

namespace lumagrid {
class CLumagridDoc;
}

namespace lumagrid::ui {

// Says on the user-interface thread that the document submitted a frame, changed its paint scope or
// its current port: `changed` is emitted once per turn of the event loop at most, however many changes
// were made since (the colour worker paints on its own thread; its news is posted here). The document
// must outlive it.
class DocumentWatch : public QObject {
    Q_OBJECT

public:
    explicit DocumentWatch(CLumagridDoc& document, QObject* parent = nullptr);
    ~DocumentWatch() override;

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
