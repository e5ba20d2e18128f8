#include "app/status_line.h"

#include <QTextDocument>

namespace lumagrid {

StatusLine::StatusLine(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("statusLine"));
    setAccessibleName(tr("状态"));
    setTextFormat(Qt::PlainText);
    // A long file name must not widen the window: the line is cut at the window's edge instead.
    setMinimumWidth(0);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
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

void StatusLine::ShowScope(CLumagridDoc::PaintScope scope) {
    switch (scope) {
    case CLumagridDoc::PaintScope::None:
        scope_ = tr("发送范围：无");
        break;
    case CLumagridDoc::PaintScope::CurrentPort:
        scope_ = tr("发送范围：当前端口");
        break;
    case CLumagridDoc::PaintScope::CurrentController:
        scope_ = tr("发送范围：当前控制器");
        break;
    case CLumagridDoc::PaintScope::All:
        scope_ = tr("发送范围：所有");
        break;
    }
    Compose();
}

void StatusLine::ShowNote(const QString& note) {
    note_ = note;
    Compose();
}

void StatusLine::Compose() {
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
