#include "core/calendar/CalendarRequests.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QTextBoundaryFinder>

namespace Tavlo::CalendarRequests {

namespace {
constexpr qsizetype ErrorTextLimit = 300;

bool staysUnencoded(char32_t codePoint)
{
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
        char32_t codePoint = it->unicode();
        QString piece(*it);
        if (it->isHighSurrogate() && std::next(it) != value.cend() && std::next(it)->isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(*it, *std::next(it));
            piece.append(*std::next(it));
            ++it;
        }
        const QByteArray utf8 = piece.toUtf8();
        if (staysUnencoded(codePoint)) {
            out.append(utf8);
            continue;
        }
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
    } else if (error.isString()) {
        result.code = text(error);
        result.message = text(object.value(QLatin1String("error_description")));
    } else {
        return std::nullopt;
    }
    if (result.message.isEmpty())
        result.message = result.code;
    if (result.message.isEmpty())
        return std::nullopt;
    return result;
}

std::optional<CalendarError> checkHTTPStatus(std::optional<int> httpStatus, const QByteArray &body)
{
    if (!httpStatus || (*httpStatus >= 200 && *httpStatus <= 299))
        return std::nullopt;
    if (const auto provider = providerError(body)) {
        return CalendarError::http(*httpStatus, leadingCharacters(provider->message, ErrorTextLimit),
                                   provider->code);
    }
    const QString text = decodeUtf8(body).value_or(QString());
    return CalendarError::http(*httpStatus, leadingCharacters(text, ErrorTextLimit));
}

std::optional<QString> decodeUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

qsizetype characterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString leadingCharacters(const QString &text, qsizetype count)
{
    if (text.size() <= count)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1)
            break;
        end = next;
    }
    return text.left(end);
}

} // namespace Tavlo::CalendarRequests
