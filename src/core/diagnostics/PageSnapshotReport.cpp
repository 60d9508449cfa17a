/*
 * Builds the snapshot diagnostic's window title, text script and report lines, and decides through
 * CaptureSchedule when a timed capture may be taken. Page text is read by textFromResult(), then
 * flattened and cut before textLines() prints it.
 */
#include "core/diagnostics/PageSnapshotReport.h"

#include "core/diagnostics/FeatureProbeReport.h"

#include <QTextBoundaryFinder>

namespace Tavlo::Diagnostics::PageSnapshot {

QString windowTitle()
{
    return QStringLiteral("Tavlo probe");
}

QString textScript()
{
    return QStringLiteral("document.body ? document.body.innerText : ''");
}

QString textFromResult(const QVariant &result)
{
    // Anything but a string result becomes empty text.
    return result.metaType().id() == QMetaType::QString ? result.toString() : QString();
}

QString flattenedText(const QString &text)
{
    QString flat = text;
    flat.replace(u'\n', u' ');

    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, flat);
    qsizetype cut = flat.size();
    // The cut falls after the TextLimit-th grapheme cluster, so a character built from several
    // code units is never split; a text with fewer clusters keeps its full length.
    for (int count = 0; count < TextLimit;) {
        const qsizetype boundary = graphemes.toNextBoundary();
        if (boundary < 0)
            break;
        if (++count == TextLimit)
            cut = boundary;
    }
    return flat.left(cut);
}

QStringList textLines(const QUrl &currentUrl, const QString &title, const QString &text)
{
    // An empty address prints as nothing here, unlike urlText()'s "nil".
    return {
        QStringLiteral("SNAPSHOT_URL=") +
            (currentUrl.isEmpty() ? QString() : QString::fromUtf8(currentUrl.toEncoded())),
        QStringLiteral("SNAPSHOT_TITLE=") + title,
        QStringLiteral("SNAPSHOT_TEXT=") + flattenedText(text),
    };
}

QString pngLine(const QString &path, qint64 byteCount)
{
    // The path is the user's text: a "%1" in it must stay as typed.
    return QStringLiteral("SNAPSHOT_PNG=") + path + QStringLiteral(" bytes=") + QString::number(byteCount);
}

QString pngFailedLine(const std::optional<QString> &errorDescription)
{
    return QStringLiteral("SNAPSHOT_PNG_FAILED=") + errorDescription.value_or(QStringLiteral("unknown"));
}

QString encodeFailedLine()
{
    return QStringLiteral("SNAPSHOT_PNG_FAILED=encode");
}

QString timeoutLine(const QUrl &currentUrl)
{
    return QStringLiteral("SNAPSHOT_TIMEOUT currentURL=") + FeatureProbe::urlText(currentUrl);
}

// The two calls share one flag, so at most one timed capture is taken: the first needs a page that
// is not loading, the second takes it regardless of loading if the first never did.
bool CaptureSchedule::firstTimedCapture(bool loading)
{
    if (loading || m_timedCaptureTaken)
        return false;
    m_timedCaptureTaken = true;
    return true;
}

bool CaptureSchedule::secondTimedCapture()
{
    if (m_timedCaptureTaken)
        return false;
    m_timedCaptureTaken = true;
    return true;
}

} // namespace Tavlo::Diagnostics::PageSnapshot
