#pragma once

#include "document/lumagrid_doc.h"

#include <QLabel>

namespace lumagrid {

// The status bar's account of what the window is doing, beside the address pane: the wiring file loaded
// (or refused, and why), whether output is running and from which address, which paint made the frame
// that goes out, and what undo and redo did last. Each part is set by whoever knows it; the line shows
// them in that order. User-interface thread only.
class StatusLine : public QLabel {
    Q_OBJECT

public:
    explicit StatusLine(QWidget* parent = nullptr);

    // A wiring file was loaded: its name and what it holds.
    void ShowWiring(const QString& name, int controllers, int ports, int lights);
    // A wiring file was refused; the layout loaded before stays.
    void ShowRefused(const QString& name, const QString& reason);
    void ShowOutput(bool running, const QString& address);
    void ShowScope(CLumagridDoc::PaintScope scope);
    // The outcome of the last undo or redo, or of restoring kept work; empty clears it.
    void ShowNote(const QString& note);

    const QString& wiringPart() const { return wiring_; }
    const QString& outputPart() const { return output_; }
    const QString& scopePart() const { return scope_; }
    const QString& notePart() const { return note_; }

private:
    void Compose();

    QString wiring_;
    QString output_;
    QString scope_;
    QString note_;
};

} // namespace lumagrid
