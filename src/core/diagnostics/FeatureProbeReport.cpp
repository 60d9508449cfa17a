/*
 * Builds what the self-test probe loads and prints, apart from the web engine itself: the page and
 * its base address, the feature script and the guard it runs in, and the report lines. A guarded
 * evaluation's result goes through ScriptOutcome::fromGuardedResult(), then finishReport() or
 * pollReport() turn the outcome and a MediaInventory into lines, and printLines() writes them. The
 * key names below are both the members the script returns and the names the reports print.
 */
#include "core/diagnostics/FeatureProbeReport.h"

#include <QLocale>
#include <QVariantMap>

#include <cstdio>

namespace Tavlo::Diagnostics::FeatureProbe {
namespace {

const QLatin1StringView HasMediaDevices("hasMediaDevices");
const QLatin1StringView HasGetUserMedia("hasGetUserMedia");
const QLatin1StringView HasGetDisplayMedia("hasGetDisplayMedia");
const QLatin1StringView HasEnumerateDevices("hasEnumerateDevices");
const QLatin1StringView UserAgent("userAgent");
const QLatin1StringView SecureContext("secureContext");

// Each listed key gives one line, in the list's order, even when the object lacks it: e.g. an
// object without userAgent yields "userAgent=missing".
void appendKeyLines(QStringList &lines, const QVariant &value, const QStringList &keys)
{
    // Anything but an object (an error, undefined, a bare value) has no keys
    // worth reporting.
    if (value.metaType().id() != QMetaType::QVariantMap)
        return;
    const QVariantMap map = value.toMap();
    for (const QString &key : keys) {
        const auto it = map.constFind(key);
        lines << key + u'=' + (it == map.cend() ? QStringLiteral("missing") : valueText(*it));
    }
}

} // namespace

QString pageHtml()
{
    return QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><title>probe</title></head>"
                          "<body>probe</body></html>");
}

QUrl baseUrl()
{
    return QUrl(QStringLiteral("https://tavlo-probe.invalid/"));
}

QString featureScript()
{
    const QStringList lines = {
        QStringLiteral("(() => {"),
        QStringLiteral("  const md = navigator.mediaDevices || {};"),
        QStringLiteral("  return {"),
        QStringLiteral("    hasMediaDevices: typeof navigator.mediaDevices !== 'undefined',"),
        QStringLiteral("    hasGetUserMedia: typeof md.getUserMedia === 'function',"),
        QStringLiteral("    hasGetDisplayMedia: typeof md.getDisplayMedia === 'function',"),
        QStringLiteral("    hasEnumerateDevices: typeof md.enumerateDevices === 'function',"),
        QStringLiteral("    userAgent: navigator.userAgent,"),
        QStringLiteral("    secureContext: window.isSecureContext"),
        QStringLiteral("  };"),
        QStringLiteral("})()"),
    };
    return lines.join(u'\n');
}

QStringList finishKeyOrder()
{
    return {HasMediaDevices,     HasGetUserMedia, HasGetDisplayMedia,
            HasEnumerateDevices, UserAgent,       SecureContext};
}

QStringList pollKeyOrder()
{
    // Differs from finishKeyOrder() only in swapping secureContext and userAgent.
    return {HasMediaDevices,     HasGetUserMedia, HasGetDisplayMedia,
            HasEnumerateDevices, SecureContext,   UserAgent};
}

// A thrown value with a message, such as an Error, reports that message; any other, e.g. the
// string "x" or null, reports String(e), giving "x" or "null".
QString guardedScript(const QString &script)
{
    // The script is an expression; the line feeds around it keep a trailing
    // comment in it from swallowing the guard.
    return QStringLiteral("(() => { try { return { value: (\n%1\n) }; } catch (e) {"
                          " return { error: String(e && e.message !== undefined ? e.message : e) }; } })()")
        .arg(script);
}

// An error member wins over value; a map with neither gives an invalid value and no error.
ScriptOutcome ScriptOutcome::fromGuardedResult(const QVariant &result)
{
    ScriptOutcome outcome;
    if (result.metaType().id() != QMetaType::QVariantMap) {
        // The guard always returns an object; nothing at all means the
        // evaluation itself did not happen (the document went away).
        outcome.error = QStringLiteral("the script could not be evaluated");
        return outcome;
    }
    const QVariantMap map = result.toMap();
    if (const auto it = map.constFind(QStringLiteral("error")); it != map.cend()) {
        outcome.error = QStringLiteral("JavaScript exception: ") + it->toString();
        return outcome;
    }
    outcome.value = map.value(QStringLiteral("value"));
    return outcome;
}

// Any number outside the four Authorization values, e.g. 7, prints "unknown".
QString authorizationName(int status)
{
    switch (status) {
    case int(Authorization::NotDetermined):
        return QStringLiteral("notDetermined");
    case int(Authorization::Restricted):
        return QStringLiteral("restricted");
    case int(Authorization::Denied):
        return QStringLiteral("denied");
    case int(Authorization::Authorized):
        return QStringLiteral("authorized");
    default:
        return QStringLiteral("unknown");
    }
}

QString valueText(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return QStringLiteral("null");
    case QMetaType::Double:
    case QMetaType::Float:
        // Whole numbers without a fraction, as a script would write them.
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    default:
        // Other types holding a null value, such as a null string, also print "null".
        if (value.isNull())
            return QStringLiteral("null");
        return value.toString();
    }
}

QString urlText(const QUrl &url)
{
    // toEncoded() gives the percent-encoded form, so spaces or non-ASCII characters in the address
    // appear encoded.
    return url.isEmpty() ? QStringLiteral("nil") : QString::fromUtf8(url.toEncoded());
}

QString loadingLine()
{
    return QStringLiteral("PROBE_LOADING");
}

QString startLine(const QUrl &currentUrl)
{
    return QStringLiteral("PROBE_START url=") + urlText(currentUrl);
}

QString failLine(const QString &errorDescription)
{
    return QStringLiteral("PROBE_FAIL ") + errorDescription;
}

QString finishLine(const QUrl &currentUrl)
{
    return QStringLiteral("PROBE_FINISH url=") + urlText(currentUrl);
}

QString pollLine(const QUrl &currentUrl, bool loading)
{
    // The two-argument arg() fills both placeholders in one pass, so a "%2" inside the URL text
    // stays as it is.
    return QStringLiteral("PROBE_POLL url=%1 loading=%2")
        .arg(urlText(currentUrl), loading ? QStringLiteral("true") : QStringLiteral("false"));
}

QString timeoutLine(const QUrl &currentUrl, bool loading, const QString &title)
{
    return QStringLiteral("SELFTEST_TIMEOUT url=%1 loading=%2 title=%3")
        .arg(urlText(currentUrl), loading ? QStringLiteral("true") : QStringLiteral("false"), title);
}

QStringList deviceLines(const MediaInventory &media)
{
    // Device names are joined with commas and no escaping; an empty list gives a line such as
    // "AV_VIDEO_DEVICES=" with nothing after it.
    return {
        QStringLiteral("AV_VIDEO_DEVICES=") + media.videoDevices.join(u','),
        QStringLiteral("AV_AUDIO_DEVICES=") + media.audioDevices.join(u','),
        QStringLiteral("CAMERA_AUTH=") + authorizationName(media.cameraAuthorization),
        QStringLiteral("MIC_AUTH=") + authorizationName(media.microphoneAuthorization),
    };
}

// An outcome read with an error by fromGuardedResult() has no value, so only the error line and
// the four device lines appear; the device lines come in every case.
QStringList finishReport(const ScriptOutcome &outcome, const MediaInventory &media)
{
    QStringList lines;
    if (outcome.error)
        lines << QStringLiteral("JS_ERROR: ") + *outcome.error;
    appendKeyLines(lines, outcome.value, finishKeyOrder());
    lines << deviceLines(media);
    return lines;
}

// Same as finishReport() but with a "PROBE_JS_ERROR=" prefix and the poll key order.
QStringList pollReport(const ScriptOutcome &outcome, const MediaInventory &media)
{
    QStringList lines;
    if (outcome.error)
        lines << QStringLiteral("PROBE_JS_ERROR=") + *outcome.error;
    appendKeyLines(lines, outcome.value, pollKeyOrder());
    lines << deviceLines(media);
    return lines;
}

} // namespace Tavlo::Diagnostics::FeatureProbe

namespace Tavlo::Diagnostics {

// Flushes once after the whole group rather than per line.
void printLines(const QStringList &lines)
{
    for (const QString &line : lines) {
        const QByteArray bytes = line.toUtf8() + '\n';
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    }
    std::fflush(stdout);
}

} // namespace Tavlo::Diagnostics
