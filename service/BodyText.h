#pragma once
// What the client makes of a body a server sent: its JSON value, and the text of it that a
// user may be shown.

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <optional>

// The one JSON value the body holds: an object, an array or a scalar (5, "x", true, null);
// nullopt when the body is not exactly one JSON value.
std::optional<QJsonValue> parseJsonBody(const QByteArray &body);

// The text with the value of every access_token, refresh_token and id_token member, and every
// bearer token, replaced by ***. Works on any text, JSON or not, whole or cut off.
QString maskTokens(const QString &text);

// At most maxChars characters; a longer text is cut and ends with "…".
inline constexpr int ShownTextChars = 4096;
QString cutForDisplay(const QString &text, int maxChars = ShownTextChars);

// A server's text as the user may see it: tokens masked, then cut for display.
QString shownText(const QString &serverText);
QString shownBody(const QByteArray &body); // the body read as UTF-8
