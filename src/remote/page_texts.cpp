/*
 * Turns a table of keyed Chinese source texts into the words of the phone page and puts the
 * finished HTML together. PageTexts looks each text up through Qt's translation at the time of the
 * call, and BuildPage uses that one object twice: HTML-escaped in the page's placeholders, and as
 * JSON for the script. Placeholders are filled before style and script go in, so braces in those
 * two are left alone. UnauthorizedPage takes no part in this; it returns fixed bytes that need
 * neither table nor translation.
 */
#include "remote/page_texts.h"

#include "commissioning/desk.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QString>

#include <utility>

namespace lumagrid::remote {
namespace {

// Must stay equal to the literal repeated in the table below. The translation tools collect texts
// under the literal, while PageTexts looks them up under this constant; if they differ, the lookup
// finds nothing and the Chinese source comes back.
constexpr const char* kContext = "lumagrid::remote::PageText";

// Key and Chinese source of every text; the English is in the translation under kContext.
constexpr std::pair<const char*, const char*> kTexts[] = {
    // The page's language tag: the translation says which language it is.
    {"lang", QT_TRANSLATE_NOOP("lumagrid::remote::PageText", "zh-CN")},
    {"title", QT_TRANSLATE_NOOP("lumagrid::remote::PageText", "Lumagrid 远程调试")},
    {"lost", QT_TRANSLATE_NOOP("lumagrid::remote::PageText", "连接已断开，正在重新连接…")},
    {"lostRescan", QT_TRANSLATE_NOOP("lumagrid::remote::PageText",
                                     "连接已断开，正在重新连接…（若远程控制已重新启动，请重新扫描二维码）")},
    {"where", QT_TRANSLATE_NOOP("lumagrid::remote::PageText", "控制器 %1 · 端口 %2")},
    {"noPort", QT_TRANSLATE_NOOP("lumagrid::remote::PageText", "没有端口")},
    {"modeIdle", QT_TRANSLATE_NOOP("lumagrid::remote::PageText", "未开始")},
    {"modeWalk", QT_TRANSLATE_NOOP("lumagrid::remote::PageText", "逐灯走查")},
    {"modePattern", QT_TRANSLATE_NOOP("lumagrid::remote::PageText", "图案")},
    {"playing", QT_TRANSLATE_NOOP("lumagrid::remote::PageText", "自动")},
    {"untested", QT_TRANSLATE_NOOP("lumagrid::remote::PageText", "未测")},
    {"ok", QT_TRANSLATE_NOOP("lumagrid::remote::PageText", "正常")},
    {"fault", QT_TRANSLATE_NOOP("lumagrid::remote::PageText", "故障")},
    {"progress", QT_TRANSLATE_NOOP("lumagrid::remote::PageText", "正常 %1 · 故障 %2 · 未测 %3")},
    {"allDone", QT_TRANSLATE_NOOP("lumagrid::remote::PageText", "所有端口都已验证：正常 %1 · 故障 %2")},
    {"minus10", QT_TRANSLATE_NOOP("lumagrid::remote::PageText", "后退十个灯")},
    {"minus1", QT_TRANSLATE_NOOP("lumagrid::remote::PageText", "后退一个灯")},
    {"plus1", QT_TRANSLATE_NOOP("lumagrid::remote::PageText", "前进一个灯")},
    {"plus10", QT_TRANSLATE_NOOP("lumagrid::remote::PageText", "前进十个灯")},
    {"first", QT_TRANSLATE_NOOP("lumagrid::remote::PageText", "首灯")},
    {"firstLabel", QT_TRANSLATE_NOOP("lumagrid::remote::PageText", "第一个灯")},
    {"last", QT_TRANSLATE_NOOP("lumagrid::remote::PageText", "末灯")},
    {"lastLabel", QT_TRANSLATE_NOOP("lumagrid::remote::PageText", "最后一个灯")},
    {"play", QT_TRANSLATE_NOOP("lumagrid::remote::PageText", "自动走查")},
    {"pause", QT_TRANSLATE_NOOP("lumagrid::remote::PageText", "暂停")},
    {"number", QT_TRANSLATE_NOOP("lumagrid::remote::PageText", "灯号")},
    {"go", QT_TRANSLATE_NOOP("lumagrid::remote::PageText", "跳转")},
    {"pattern", QT_TRANSLATE_NOOP("lumagrid::remote::PageText", "图案")},
    {"show", QT_TRANSLATE_NOOP("lumagrid::remote::PageText", "显示图案")},
    {"walk", QT_TRANSLATE_NOOP("lumagrid::remote::PageText", "逐灯走查")},
    {"leave", QT_TRANSLATE_NOOP("lumagrid::remote::PageText", "退出调试")},
    {"note", QT_TRANSLATE_NOOP("lumagrid::remote::PageText", "故障备注")},
    {"markOk", QT_TRANSLATE_NOOP("lumagrid::remote::PageText", "正常")},
    {"markFault", QT_TRANSLATE_NOOP("lumagrid::remote::PageText", "故障")},
    {"next", QT_TRANSLATE_NOOP("lumagrid::remote::PageText", "下一个未测端口")},
    {"back", QT_TRANSLATE_NOOP("lumagrid::remote::PageText", "◀ 上一个")},
    {"backLabel", QT_TRANSLATE_NOOP("lumagrid::remote::PageText", "回到上一个端口")},
    {"choosePort", QT_TRANSLATE_NOOP("lumagrid::remote::PageText", "选择端口")},
    {"camera", QT_TRANSLATE_NOOP("lumagrid::remote::PageText", "相机")},
    {"cameraStop", QT_TRANSLATE_NOOP("lumagrid::remote::PageText", "关闭相机")},
    {"cameraPreview", QT_TRANSLATE_NOOP("lumagrid::remote::PageText", "相机预览")},
    {"cameraInsecure", QT_TRANSLATE_NOOP("lumagrid::remote::PageText",
                                         "此浏览器不允许本页使用相机（只在 HTTPS 或本机地址上允许）")},
    {"cameraFailed", QT_TRANSLATE_NOOP("lumagrid::remote::PageText", "无法打开相机：%1")},
    {"cameraSending",
     QT_TRANSLATE_NOOP("lumagrid::remote::PageText", "相机画面正在发送到电脑（手机上不保存任何画面）")},
    {"cameraProgress", QT_TRANSLATE_NOOP("lumagrid::remote::PageText", "相机核对：第 %1 / %2 步")},
    {"cameraDone", QT_TRANSLATE_NOOP("lumagrid::remote::PageText", "相机核对已结束")},
};

// Turns <, >, & and double quotes into entities, so a text can stand between tags or in a
// double-quoted attribute. Single quotes pass unchanged, so an attribute that holds a placeholder
// needs double quotes.
QString Escaped(const QString& text) {
    return text.toHtmlEscaped();
}

} // namespace

QJsonObject PageTexts() {
    QJsonObject texts;
    for (const auto& [key, source] : kTexts) {
        // Looked up anew on each call, so a page built after a change of translator gets the new
        // language. A text without a translation falls back to its Chinese source.
        texts.insert(QLatin1String(key), QCoreApplication::translate(kContext, source));
    }
    QJsonArray patterns;
    for (const commissioning::PatternEntry& entry : commissioning::Patterns()) {
        // translate reads up to a terminating null, which the std::string copy provides.
        const std::string name(entry.name);
        // The id stays untranslated because the "pattern" action in remote_protocol.cpp passes an
        // id on to the desk; the name is the part to be read.
        patterns.append(
            QJsonObject{{QStringLiteral("id"),
                         QString::fromLatin1(entry.id.data(), static_cast<qsizetype>(entry.id.size()))},
                        {QStringLiteral("name"),
                         QCoreApplication::translate(commissioning::kDeskTextContext, name.c_str())}});
    }
    // An array, so it reaches the page through the JSON alone: as a placeholder, {{patterns}}
    // would become an empty string, since toString gives nothing for an array.
    texts.insert(QStringLiteral("patterns"), patterns);
    return texts;
}

QByteArray BuildPage(QByteArray html, const QByteArray& style, const QByteArray& script) {
    const QJsonObject texts = PageTexts();
    // Placeholders first, while the page holds only its own markup.
    static const QRegularExpression placeholder(QStringLiteral("\\{\\{([A-Za-z0-9]+)\\}\\}"));
    QString page = QString::fromUtf8(html);
    QString out;
    // End of the last placeholder copied so far. For "a{{ok}}b" the match covers 1 to 7: "a" is
    // copied, then the text, from becomes 7, and the tail after the loop adds "b".
    qsizetype from = 0;
    for (auto it = placeholder.globalMatch(page); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        out += page.mid(from, match.capturedStart() - from);
        // A key that PageTexts lacks gives an undefined value and so an empty string: a misspelt
        // placeholder vanishes from the page without an error. Inserted text goes to out, not
        // page, so it is not searched for placeholders again.
        out += Escaped(texts.value(match.captured(1)).toString());
        from = match.capturedEnd();
    }
    out += page.mid(from);
    // The JSON sits in a data block (not run, so the script policy does not concern it); "<" is written
    // as \u003c so that no text can close the block.
    QByteArray json = QJsonDocument(texts).toJson(QJsonDocument::Compact);
    // Works on the serialized bytes because JSON has "<" only inside strings, where the script's
    // parser turns the escape back into "<".
    json.replace("<", "\\u003c");
    QByteArray built = out.toUtf8();
    // Each replace searches everything inserted before it, so the texts must not contain the style
    // or script marker, nor the style the script marker. The script goes in last and is therefore
    // not searched at all.
    built.replace("/*TEXTS*/", json);
    built.replace("/*STYLE*/", style);
    built.replace("/*SCRIPT*/", script);
    return built;
}

// Nothing here passes through Escaped, so markup characters in the wording have to be written as
// entities by hand, as in "&gt;".
QByteArray UnauthorizedPage() {
    return QByteArrayLiteral(
        "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>401 · Lumagrid</title>\n</head>\n<body>\n"
        "<h1>需要带访问码的链接</h1>\n"
        "<p>这个页面只能用带访问码（token）的完整链接打开。请用手机扫描电脑上"
        "“调试 &gt; 远程控制…”窗口中显示的二维码，或向操作电脑的人要这个链接。"
        "远程控制每次重新启动都会换一个新的访问码。</p>\n"
        "<h1 lang=\"en\">This page needs its link with the access token</h1>\n"
        "<p lang=\"en\">This page opens only with the full link that carries its access token. Scan the QR "
        "code shown on the laptop in \"Commissioning &gt; Remote control…\", or ask the operator of the "
        "laptop for the link. Every start of remote control makes a new token.</p>\n"
        "</body>\n</html>\n");
}

} // namespace lumagrid::remote
