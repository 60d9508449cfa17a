#include "core/diagnostics/FeatureProbeReport.h"
#include "core/diagnostics/PageSnapshotReport.h"
#include "gui/diagnostics/DiagnosticModes.h"
#include "gui/diagnostics/FeatureProbeWebView.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QSaveFile>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <memory>

namespace Tavlo::Diagnostics {
namespace {

namespace Snapshot = PageSnapshot;

// One "--snapshot" run: loads the page, waits until it has settled, prints
// its address, title and text, saves an image of it when asked to, and ends
// the process.
class PageSnapshotRun final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PageSnapshotRun)

public:
    explicit PageSnapshotRun(std::optional<QString> outPath) : m_outPath(std::move(outPath))
    {
        // The web engine shuts down with the application object; the page
        // must be gone before that.
        connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { delete this; });
    }
    ~PageSnapshotRun() override
    {
        // The engine answers scripts still in flight while it tears the page
        // down; the page goes first, while this run is whole and ended, so
        // those answers do nothing.
        m_ended = true;
        m_web.reset();
    }

    void start(const QUrl &url)
    {
        m_web = std::make_unique<FeatureProbeWebView>(persistentWebProfile(), Snapshot::windowTitle(), true,
                                                      Snapshot::WindowWidth, Snapshot::WindowHeight);
        m_web->page()->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
        connect(m_web->page(), &QWebEnginePage::loadingChanged, this, &PageSnapshotRun::onLoadingChanged);
        m_web->showInFront();

        m_web->page()->load(url);

        QTimer::singleShot(Snapshot::FirstCaptureMs, Qt::PreciseTimer, this, [this] {
            if (m_schedule.firstTimedCapture(m_web->page()->isLoading()))
                capture();
        });
        QTimer::singleShot(Snapshot::SecondCaptureMs, Qt::PreciseTimer, this, [this] {
            if (m_schedule.secondTimedCapture())
                capture();
        });
        QTimer::singleShot(Snapshot::TimeoutMs, Qt::PreciseTimer, this, &PageSnapshotRun::timeout);
    }

private:
    void onLoadingChanged(const QWebEngineLoadingInfo &info)
    {
        if (info.status() != QWebEngineLoadingInfo::LoadSucceededStatus)
            return;
        // Every quiet period after a finished navigation captures; a page
        // that keeps navigating is caught after its first one.
        const int finishNumber = m_schedule.navigationFinished();
        QTimer::singleShot(Snapshot::SettleDelayMs, Qt::PreciseTimer, this, [this, finishNumber] {
            if (m_schedule.settled(finishNumber) && m_web)
                capture();
        });
    }

    void capture()
    {
        if (m_ended)
            return;
        QWebEnginePage *page = m_web->page();
        page->runJavaScript(Snapshot::textScript(), [this, page](const QVariant &text) {
            if (m_ended)
                return;
            // The engine offers the address as the title of a page without
            // one, so the title comes from the document itself.
            page->runJavaScript(QStringLiteral("document.title"), [this, text](const QVariant &title) {
                if (!m_ended)
                    report(Snapshot::textFromResult(text), Snapshot::textFromResult(title));
            });
        });
    }

    void report(const QString &text, const QString &title)
    {
        printLines(Snapshot::textLines(m_web->currentUrl(), title, text));
        if (!m_outPath) {
            end(0);
            return;
        }
        printLines({saveImage(*m_outPath)});
        end(0);
    }

    // Returns the line that tells how it went.
    QString saveImage(const QString &path) const
    {
        const QPixmap pixmap = m_web->view()->grab();
        if (pixmap.isNull())
            return Snapshot::pngFailedLine(std::nullopt);

        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!pixmap.toImage().save(&buffer, "PNG") || png.isEmpty())
            return Snapshot::encodeFailedLine();

        // Written aside and moved into place, so a failed write never leaves
        // a truncated image where an old one was.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit())
            return Snapshot::pngFailedLine(file.errorString());
        return Snapshot::pngLine(path, png.size());
    }

    void timeout()
    {
        if (m_ended)
            return;
        printLines({Snapshot::timeoutLine(m_web->currentUrl())});
        end(3);
    }

    void end(int status)
    {
        m_ended = true;
        QCoreApplication::exit(status);
    }

    std::optional<QString> m_outPath;
    std::unique_ptr<FeatureProbeWebView> m_web;
    Snapshot::CaptureSchedule m_schedule;
    bool m_ended = false;
};

} // namespace

void runPageSnapshot(const QUrl &url, const std::optional<QString> &outPath)
{
    (new PageSnapshotRun(outPath))->start(url);
}

} // namespace Tavlo::Diagnostics

#include "PageSnapshotMode.moc"
