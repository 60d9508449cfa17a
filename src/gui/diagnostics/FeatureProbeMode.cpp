#include "core/diagnostics/FeatureProbeReport.h"
#include "gui/diagnostics/DiagnosticModes.h"
#include "gui/diagnostics/FeatureProbeMedia.h"
#include "gui/diagnostics/FeatureProbeWebView.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>

#include <memory>

namespace Tavlo::Diagnostics {
namespace {

namespace Probe = FeatureProbe;

// One "--self-test" run: loads the probe page, reports what the page and the
// system offer, and ends the process with the first report or the timeout.
class FeatureProbeRun final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FeatureProbeRun)

public:
    FeatureProbeRun()
    {
        // The web engine shuts down with the application object; the page
        // must be gone before that.
        connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { delete this; });
    }
    ~FeatureProbeRun() override
    {
        // The engine answers scripts still in flight while it tears the page
        // down; the page goes first, while this run is whole and ended, so
        // those answers do nothing.
        m_ended = true;
        m_web.reset();
    }

    void start()
    {
        m_web = std::make_unique<FeatureProbeWebView>(persistentWebProfile(), QString(), false,
                                                      Probe::WindowWidth, Probe::WindowHeight);
        connect(m_web->page(), &QWebEnginePage::loadingChanged, this, &FeatureProbeRun::onLoadingChanged);
        m_web->showInFront();

        printLines({Probe::loadingLine()});
        m_web->page()->setHtml(Probe::pageHtml(), Probe::baseUrl());

        QTimer::singleShot(Probe::PollDelayMs, Qt::PreciseTimer, this, &FeatureProbeRun::poll);
        QTimer::singleShot(Probe::TimeoutMs, Qt::PreciseTimer, this, &FeatureProbeRun::timeout);
    }

private:
    QUrl currentUrl() const { return m_web->currentUrl(Probe::baseUrl()); }

    void onLoadingChanged(const QWebEngineLoadingInfo &info)
    {
        if (m_ended)
            return;
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            printLines({Probe::startLine(currentUrl())});
            break;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            // Only reported: the poll still looks at whatever document is shown.
            printLines({Probe::failLine(info.errorString())});
            break;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            printLines({Probe::finishLine(currentUrl())});
            if (!m_done) {
                m_done = true;
                evaluate([this](const Probe::ScriptOutcome &outcome) {
                    printLines(Probe::finishReport(outcome, discoverMedia()));
                    end(0);
                });
            }
            break;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            break;
        }
    }

    void poll()
    {
        if (m_ended)
            return;
        printLines({Probe::pollLine(currentUrl(), m_web->page()->isLoading())});
        evaluate([this](const Probe::ScriptOutcome &outcome) {
            for (const QString &line : Probe::pollReport(outcome, discoverMedia()))
                printLines({line});
            end(0);
        });
    }

    void timeout()
    {
        if (m_ended)
            return;
        printLines({Probe::timeoutLine(currentUrl(), m_web->page()->isLoading(), m_web->title())});
        end(2);
    }

    template <typename Report> void evaluate(Report report)
    {
        m_web->page()->runJavaScript(Probe::guardedScript(Probe::featureScript()),
                                     [this, report](const QVariant &result) {
                                         // A report that completes after another one ended
                                         // the run has nothing left to say.
                                         if (!m_ended)
                                             report(Probe::ScriptOutcome::fromGuardedResult(result));
                                     });
    }

    void end(int status)
    {
        m_ended = true;
        QCoreApplication::exit(status);
    }

    std::unique_ptr<FeatureProbeWebView> m_web;
    bool m_done = false;
    bool m_ended = false;
};

} // namespace

void runFeatureProbe()
{
    (new FeatureProbeRun)->start();
}

} // namespace Tavlo::Diagnostics

#include "FeatureProbeMode.moc"
