#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <optional>

// What the "--snapshot" mode prints, and when it decides to capture, kept
// apart from the web engine so both can be checked without one.
namespace Tavlo::Diagnostics::PageSnapshot {

inline constexpr int SettleDelayMs = 1500;
inline constexpr int FirstCaptureMs = 12000;
inline constexpr int SecondCaptureMs = 20000;
inline constexpr int TimeoutMs = 40000;
inline constexpr int TextLimit = 1500;
inline constexpr int WindowWidth = 1280;
inline constexpr int WindowHeight = 860;

QString windowTitle();
QString textScript();

// The script result as text: empty unless it is a string.
QString textFromResult(const QVariant &result);
// One line of page text: line feeds become spaces, then the text is cut to
// its first TextLimit characters (as a reader counts them, so an emoji or an
// accented letter is never split in half).
QString flattenedText(const QString &text);

QStringList textLines(const QUrl &currentUrl, const QString &title, const QString &text);
QString pngLine(const QString &path, qint64 byteCount);
// An image that was not produced; without a description the reason is unknown.
QString pngFailedLine(const std::optional<QString> &errorDescription);
QString encodeFailedLine();
QString timeoutLine(const QUrl &currentUrl);

// Decides which of the moments that may capture a page actually do: the
// quiet period after each finished navigation always does if no other
// navigation finished meanwhile; the two timed captures share a one-shot flag.
class CaptureSchedule final
{
public:
    // A navigation finished; returns its number, to be handed back to
    // settled() when the quiet period has passed.
    int navigationFinished() { return ++m_finishedCount; }
    bool settled(int finishNumber) const { return finishNumber == m_finishedCount; }

    // The first timed capture waits for a page that is still loading.
    bool firstTimedCapture(bool loading);
    // The second timed capture takes whatever is shown.
    bool secondTimedCapture();

    int finishedCount() const { return m_finishedCount; }

private:
    int m_finishedCount = 0;
    bool m_timedCaptureTaken = false;
};

} // namespace Tavlo::Diagnostics::PageSnapshot
