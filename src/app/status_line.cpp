#include "app/status_line.h"

#include <QTextDocument>
#include <QTimer>

namespace lumagrid {

namespace {

// Long enough to read "已重做" and the like after the key, short enough not to be taken for a state.
constexpr int kNoteMilliseconds = 5000;

} // namespace

StatusLine::StatusLine(QWidget* parent) : QLabel(parent), noteTimer_(new QTimer(this)) {
    setObjectName(QStringLiteral("statusLine"));
    setAccessibleName(tr("状态"));
    setTextFormat(Qt::PlainText);
    // A long file name must not widen the window: the line is cut at the window's edge instead.
    setMinimumWidth(0);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    noteTimer_->setSingleShot(true);
    noteTimer_->setInterval(kNoteMilliseconds);
    connect(noteTimer_, &QTimer::timeout, this, [this]() { ShowNote({}); });
    wiring_ = tr("未加载布线");
    ShowScope(CLumagridDoc::PaintScope::None);
    output_ = tr("输出：已停止");
    Compose();
}

void StatusLine::ShowWiring(const QString& name, int controllers, int ports, int lights) {
    wiring_ =
        tr("布线 %1：%2 个控制器，%3 个端口，%4 个灯").arg(name).arg(controllers).arg(ports).arg(lights);
    Compose();
}

void StatusLine::ShowRefused(const QString& name, const QString& reason) {
    wiring_ = tr("布线文件 %1 被拒绝：%2").arg(name, reason);
    Compose();
}

void StatusLine::ShowOutput(bool running, const QString& address) {
    output_ = running ? tr("输出：运行中（%1）").arg(address) : tr("输出：已停止");
    Compose();
}

void StatusLine::ShowScope(CLumagridDoc::PaintScope scope, bool desk, bool allWhite) {
    scopeValue_ = scope;
    desk_ = desk;
    allWhite_ = allWhite;
    Compose();
}

QString StatusLine::ScopeText() const {
    if (desk_) {
        return tr("发送范围：调试画面（退出调试后恢复原画面）");
    }
    switch (scopeValue_) {
    case CLumagridDoc::PaintScope::None:
        // Right after a load the engine sends its own frame: every channel of every light at 255.
        return allWhite_ ? tr("发送范围：所有灯全白（加载后的画面，满功率）") : tr("发送范围：无");
    case CLumagridDoc::PaintScope::CurrentPort:
        return tr("发送范围：当前端口");
    case CLumagridDoc::PaintScope::CurrentController:
        return tr("发送范围：当前控制器");
    case CLumagridDoc::PaintScope::All:
        return tr("发送范围：所有");
    }
    return {};
}

void StatusLine::ShowNote(const QString& note) {
    note_ = note;
    if (note.isEmpty()) {
        noteTimer_->stop();
    } else {
        noteTimer_->start();
    }
    Compose();
}

int StatusLine::noteLifetime() const {
    return noteTimer_->interval();
}

void StatusLine::SetNoteLifetime(int milliseconds) {
    noteTimer_->setInterval(milliseconds);
}

void StatusLine::Compose() {
    scope_ = ScopeText();
    QStringList parts{wiring_, output_, scope_};
    if (!note_.isEmpty()) {
        parts << note_;
    }
    const QString text = parts.join(QStringLiteral("  |  "));
    if (text != this->text()) {
        setText(text);
        setToolTip(Qt::convertFromPlainText(text)); // the wiring file's path is shown, not read as markup
    }
}

} // namespace lumagrid
