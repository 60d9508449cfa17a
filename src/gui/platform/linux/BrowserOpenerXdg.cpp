#include "gui/platform/BrowserOpener.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

Q_LOGGING_CATEGORY(lcBrowserOpener, "tavlo.browser")

namespace Tavlo {
namespace {

// xdg-open hands the address to the desktop's handler and ends, or, on a
// desktop it does not know, runs the browser itself and ends only with it.
// So a failure shows as an early non-zero exit; a browser that is still
// running after this long has taken the address.
constexpr int TakenAfterMs = 4000;

class XdgBrowserOpener final : public BrowserOpener
{
public:
    void open(const QUrl &url, QObject *context, Done done) override
    {
        if (!context)
            context = QCoreApplication::instance();
        const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        if (program.isEmpty()) {
            qCWarning(lcBrowserOpener, "no browser opened: xdg-open is not installed");
            QTimer::singleShot(0, context, [done] { done(false); });
            return;
        }
        auto *process = new QProcess;
        // Its complaints would carry the address.
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
        process->setProgram(program);
        process->setArguments({url.toString(QUrl::FullyEncoded)});

        auto answered = std::make_shared<bool>(false);
        QPointer<QObject> guard(context);
        auto answer = [answered, guard, done](bool opened) {
            if (std::exchange(*answered, true) || !guard)
                return;
            done(opened);
        };
        QObject::connect(process, &QProcess::finished, process,
                         [process, answer](int exitCode, QProcess::ExitStatus status) {
                             const bool opened = status == QProcess::NormalExit && exitCode == 0;
                             if (!opened)
                                 qCWarning(lcBrowserOpener,
                                           "no browser opened: xdg-open ended with status %d", exitCode);
                             answer(opened);
                             process->deleteLater();
                         });
        QObject::connect(process, &QProcess::errorOccurred, process,
                         [process, answer](QProcess::ProcessError e) {
                             if (e != QProcess::FailedToStart)
                                 return;
                             qCWarning(lcBrowserOpener, "no browser opened: xdg-open could not be started");
                             answer(false);
                             process->deleteLater();
                         });
        // A browser run by xdg-open itself lives on after Tavlo has stopped
        // waiting: the process object lets it go on its own.
        QTimer::singleShot(TakenAfterMs, process, [answer] { answer(true); });
        process->start();
    }
};

} // namespace

BrowserOpener &BrowserOpener::shared()
{
    static XdgBrowserOpener opener;
    return opener;
}

} // namespace Tavlo
