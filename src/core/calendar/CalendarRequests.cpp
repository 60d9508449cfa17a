/*
 * Pure helpers for building calendar requests and reading their answers: form bodies for the token
 * endpoint, parsing of provider error objects into a CalendarError, back-off and Retry-After
 * decisions, plain-language transport messages, strict UTF-8 decoding, and grapheme-aware counting
 * and cutting. checkHTTPStatus ties several of them together. It tries providerError first, then
 * falls back to decoding the body. Whatever text it ends with goes through oneLine and
 * leadingCharacters to fit ErrorTextLimit. None of the functions keep state between calls.
 */
#include "core/calendar/CalendarRequests.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QNetworkReply>
#include <QStringDecoder>
#include <QTextBoundaryFinder>
#include <QTimeZone>

namespace Tavlo::CalendarRequests {

namespace {
// Counted in grapheme clusters by leadingCharacters, not in UTF-16 units.
constexpr qsizetype ErrorTextLimit = 300;

// Runs of white space (line breaks too) become one space.
QString oneLine(const QString &text)
{
    return text.simplified();
}

bool looksLikeWebPage(const QString &text)
{
    // Only the first 512 characters after trimming are inspected, lowercased, so a long body costs
    // little and "<HTML" matches as well as "<html".
    const QString start = text.trimmed().left(512).toLower();
    return start.startsWith(QLatin1String("<!doctype html")) || start.startsWith(QLatin1String("<html")) ||
           start.contains(QLatin1String("<html"));
}

bool staysUnencoded(char32_t codePoint)
{
    // The four unreserved punctuation marks of percent-encoding pass through as they are.
    if (codePoint == U'-' || codePoint == U'.' || codePoint == U'_' || codePoint == U'~')
        return true;
    // Letters, marks and numbers of every script, as the platform's
    // alphanumeric class has them.
    return QChar::isLetterOrNumber(codePoint) || QChar::isMark(codePoint);
}

void appendPercentEncoded(QByteArray &out, const QString &value)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    for (auto it = value.cbegin(); it != value.cend(); ++it) {
        // The default is the single UTF-16 unit; a valid surrogate pair below replaces it with the
        // full code point, so the whole character is tested and encoded together.
        char32_t codePoint = it->unicode();
        QString piece(*it);
        if (it->isHighSurrogate() && std::next(it) != value.cend() && std::next(it)->isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(*it, *std::next(it));
            piece.append(*std::next(it));
            // Skips the low surrogate already taken into piece.
            ++it;
        }
        const QByteArray utf8 = piece.toUtf8();
        if (staysUnencoded(codePoint)) {
            out.append(utf8);
            continue;
        }
        // Each UTF-8 byte becomes %XX in upper-case hex; for example a space becomes %20, "+"
        // becomes %2B and "&" becomes %26.
        for (const char byte : utf8) {
            const auto b = static_cast<unsigned char>(byte);
            out.append('%');
            out.append(Hex[b >> 4]);
            out.append(Hex[b & 0xF]);
        }
    }
}
} // namespace

QByteArray formEncode(const FormPairs &pairs)
{
    QByteArray out;
    bool first = true;
    for (const auto &[name, value] : pairs) {
        if (!first)
            out.append('&');
        first = false;
        // Names are appended without percent-encoding, so only names that need none belong in the
        // pairs.
        out.append(name.toUtf8());
        out.append('=');
        appendPercentEncoded(out, value);
    }
    return out;
}

std::optional<ProviderError> providerError(const QByteArray &body)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    // A body that is not JSON, or JSON that is not an object, holds no provider error;
    // checkHTTPStatus then falls back to the raw text.
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue error = object.value(QLatin1String("error"));
    auto text = [](const QJsonValue &value) {
        return value.isString() ? value.toString().trimmed() : QString();
    };

    ProviderError result;
    if (error.isObject()) {
        // The Calendar API: a status name is the stable code; the number
        // only repeats the HTTP status.
        const QJsonObject details = error.toObject();
        result.code = text(details.value(QLatin1String("status")));
        result.message = text(details.value(QLatin1String("message")));
        const QJsonValue errors = details.value(QLatin1String("errors"));
        // Only the first entry of errors supplies a reason, and only when that entry is an object.
        if (errors.isArray() && !errors.toArray().isEmpty() && errors.toArray().first().isObject())
            result.reason = text(errors.toArray().first().toObject().value(QLatin1String("reason")));
    } else if (error.isString()) {
        // The token endpoint's form: error itself is the code, for example "invalid_grant", and
        // the human text sits beside it.
        result.code = text(error);
        result.message = text(object.value(QLatin1String("error_description")));
    } else {
        return std::nullopt;
    }
    // With no message the code stands in; with neither, the object tells nothing and counts as no
    // provider error.
    if (result.message.isEmpty())
        result.message = result.code;
    if (result.message.isEmpty())
        return std::nullopt;
    return result;
}

std::optional<CalendarError> checkHTTPStatus(std::optional<int> httpStatus, const QByteArray &body)
{
    // A missing status passes, and so does every 2xx; any other status fails, 1xx and 3xx
    // included.
    if (!httpStatus || (*httpStatus >= 200 && *httpStatus <= 299))
        return std::nullopt;
    if (const auto provider = providerError(body)) {
        return CalendarError::http(*httpStatus, leadingCharacters(oneLine(provider->message), ErrorTextLimit),
                                   provider->code, provider->reason);
    }
    // Invalid UTF-8 becomes empty text, which then does not look like a web page and yields an
    // empty message.
    const QString text = decodeUtf8(body).value_or(QString());
    if (looksLikeWebPage(text))
        return CalendarError::http(*httpStatus, QStringLiteral("Google answered with an error page."));
    // Example: status 503 with the plain body "Service\n  Unavailable" gives the text "Service
    // Unavailable".
    return CalendarError::http(*httpStatus, leadingCharacters(oneLine(text), ErrorTextLimit));
}

bool asksToBackOff(int httpStatus, const QString &reason)
{
    // Rate limiting (429) and every server error back off whatever the reason; a 403 backs off
    // only for the two rate-limit reasons.
    if (httpStatus == 429 || (httpStatus >= 500 && httpStatus <= 599))
        return true;
    return httpStatus == 403 &&
           (reason == QLatin1String("rateLimitExceeded") || reason == QLatin1String("userRateLimitExceeded"));
}

std::optional<qint64> retryAfterSeconds(const QByteArray &header, const QDateTime &now)
{
    const QByteArray value = header.trimmed();
    if (value.isEmpty())
        return std::nullopt;
    bool isNumber = false;
    const qint64 seconds = value.toLongLong(&isNumber);
    // A number of seconds wins; zero or a negative number means no wait, so "120" gives 120 and
    // "0" gives nothing.
    if (isNumber)
        return seconds > 0 ? std::optional(seconds) : std::nullopt;
    // An HTTP date: "Wed, 21 Oct 2015 07:28:00 GMT".
    QDateTime when = QLocale::c().toDateTime(QString::fromLatin1(value),
                                             QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    // The format ends in a literal GMT, so the parsed clock time is declared UTC before it is
    // compared with now.
    when.setTimeZone(QTimeZone::utc());
    if (!when.isValid())
        return std::nullopt;
    // A date 90 seconds after now gives 90; a date now or in the past gives nothing.
    const qint64 wait = now.secsTo(when);
    return wait > 0 ? std::optional(wait) : std::nullopt;
}

QString describeTransportError(int networkError)
{
    // The int is cast back to Qt's enum; any value not listed falls to the default message.
    switch (static_cast<QNetworkReply::NetworkError>(networkError)) {
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
        return QStringLiteral("Google did not answer in time. Check your internet connection; Tavlo tries "
                              "again later.");
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return QStringLiteral("Could not reach Google. Check your internet connection; Tavlo tries again "
                              "when it is back.");
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyConnectionClosedError:
        return QStringLiteral("The connection to Google broke off before the answer was complete.");
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::UnknownProxyError:
        return QStringLiteral("Could not set up a secure connection to Google. A network that intercepts "
                              "secure connections (some hotel or office networks) can cause this.");
    default:
        return QStringLiteral("Google's answer could not be read completely.");
    }
}

std::optional<QString> decodeUtf8(const QByteArray &bytes)
{
    // Stateless decodes the whole buffer at once, and ConvertInitialBom drops a leading byte-order
    // mark instead of keeping it as a character.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    // Any malformed sequence rejects the whole input instead of yielding replacement characters.
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

qsizetype characterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // Each boundary after position 0 ends one grapheme; for example "e" followed by a combining
    // accent, then a flag emoji, counts 2.
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString leadingCharacters(const QString &text, qsizetype count)
{
    // The UTF-16 length is never below the grapheme count, so text this short already fits and
    // needs no scan.
    if (text.size() <= count)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    // Walks count boundaries and cuts at the last one reached, so the cut always falls between
    // graphemes; text with fewer graphemes than count hits -1 and is kept whole.
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1)
            break;
        end = next;
    }
    return text.left(end);
}

} // namespace Tavlo::CalendarRequests
