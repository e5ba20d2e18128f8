#pragma once

#include "document/lumagrid_doc.h"

#include <QLabel>

class QTimer;

namespace lumagrid {

// The status bar's account of what the window is doing, beside the address pane: the wiring file loaded
// (or refused, and why), whether output is running and from which address, which paint made the frame
// that goes out, and what undo and redo did last (for a few seconds). Each part is set by whoever knows it;
// the line shows them in that order. User-interface thread only.
class StatusLine : public QLabel {
    Q_OBJECT

public:
    explicit StatusLine(QWidget* parent = nullptr);

    // A wiring file was loaded: its name and what it holds.
    void ShowWiring(const QString& name, int controllers, int ports, int lights);
    // A wiring file was refused; the layout loaded before stays.
    void ShowRefused(const QString& name, const QString& reason);
    void ShowOutput(bool running, const QString& address);
    // What goes out: the scope of the last paint, or the commissioning desk's walk or pattern while
    // `desk` (it paints ports of its own and puts everything back when it is left). `allWhite`: nothing
    // was painted since the load and the engine sends its own frame, every light at full white.
    void ShowScope(CLumagridDoc::PaintScope scope, bool desk = false, bool allWhite = false);
    // The outcome of the last undo or redo, or of restoring kept work; empty clears it. A note goes
    // away by itself after noteLifetime() milliseconds.
    void ShowNote(const QString& note);
    int noteLifetime() const;
    void SetNoteLifetime(int milliseconds);

    const QString& wiringPart() const { return wiring_; }
    const QString& outputPart() const { return output_; }
    const QString& scopePart() const { return scope_; }
    const QString& notePart() const { return note_; }

private:
    void Compose();
    QString ScopeText() const;

    QString wiring_;
    QString output_;
    QString scope_;
    QString note_;
    CLumagridDoc::PaintScope scopeValue_ = CLumagridDoc::PaintScope::None;
    bool desk_ = false;
    bool allWhite_ = false;
    QTimer* noteTimer_; // clears the note
};

} // namespace lumagrid
