#pragma once

#include <QByteArray>
#include <QJsonObject>

namespace lumagrid::remote {

// Every text of the phone page, in the interface's language, by key: the place the page's words come
// from. The page's HTML names them as {{key}} (replaced before it is served) and its script reads them
// from the JSON block that BuildPage puts in; "lang" is the page's language tag. The desk's pattern
// names come from the desk's own table, under "patterns" as [{"id", "name"}].
QJsonObject PageTexts();

// The page as served: `html` with its {{key}} placeholders replaced by the escaped texts, "/*TEXTS*/"
// by the texts as JSON, "/*STYLE*/" and "/*SCRIPT*/" by `style` and `script`.
QByteArray BuildPage(QByteArray html, const QByteArray& style, const QByteArray& script);

// The answer to a request without the token: what the page needs and where to get it, in Chinese and
// English both (whoever holds the phone, the laptop's language says nothing about theirs).
QByteArray UnauthorizedPage();

} // namespace lumagrid::remote
