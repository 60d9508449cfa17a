#pragma once

#include "core/calendar/CalendarError.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace Tavlo::CalendarRequests {

using FormPairs = QList<std::pair<QString, QString>>;

// application/x-www-form-urlencoded body: names as they are, values with
// everything but letters, digits (any script) and "-._~" percent-encoded as
// UTF-8 bytes.
QByteArray formEncode(const FormPairs &pairs);

// An error object of the provider: the Calendar API's
// {"error": {"code", "message", "status"}} or the token endpoint's
// {"error": "...", "error_description": "..."}.
struct ProviderError
{
    QString code;    // "invalid_grant", "PERMISSION_DENIED"; may be empty
    QString message; // for people; the code when the provider gave no text
    QString reason;  // the Calendar API's errors[0].reason, e.g. "rateLimitExceeded"
};
std::optional<ProviderError> providerError(const QByteArray &body);

// Fails with CalendarError::http when the response is an HTTP response whose
// status lies outside 200-299. Its text is the provider's message when the
// body is one of its error objects; a web page (Google's error pages are
// HTML) is named as such rather than shown; any other body is decoded as
// UTF-8 (empty when it is not valid UTF-8) with its runs of white space made
// one space. The text is one line of at most 300 characters. A response
// without an HTTP status is not checked.
std::optional<CalendarError> checkHTTPStatus(std::optional<int> httpStatus, const QByteArray &body);

// Whether an answer with this status (and the API's error reason) asks the
// caller to slow down: 429, any 5xx, and 403 for the rate limits.
bool asksToBackOff(int httpStatus, const QString &reason);

// The wait a Retry-After header names, in seconds: a whole number of seconds
// or an HTTP date (then counted from now). Nothing when it is absent,
// unreadable or in the past.
std::optional<qint64> retryAfterSeconds(const QByteArray &header, const QDateTime &now);

// What the user reads for a failed connection (QNetworkReply::NetworkError):
// what happened, in plain words, instead of Qt's technical text.
QString describeTransportError(int networkError);

// The bytes as text when they are valid UTF-8; nothing otherwise.
std::optional<QString> decodeUtf8(const QByteArray &bytes);

// Characters as a reader counts them (grapheme clusters), so that an emoji
// or a letter with a combining accent counts once and is never cut in half.
qsizetype characterCount(const QString &text);
QString leadingCharacters(const QString &text, qsizetype count);

} // namespace Tavlo::CalendarRequests
