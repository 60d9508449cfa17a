#pragma once

#include "support/TempUserDirs.h"

#include <QEventLoop>
#include <QProcess>
#include <QStringList>
#include <QTimer>

namespace Tavlo::Test {

// The built Tavlo started in a diagnostic mode, with its own user folders.
// Waiting runs the event loop, so servers in the test process keep serving.
class DiagnosticProcess final
{
public:
    DiagnosticProcess(const TempUserDirs &dirs, const QStringList &arguments,
                      const QString &program = QStringLiteral(TAVLO_BINARY))
    {
        QProcessEnvironment environment = dirs.processEnvironment();
        // Without a display server, the offscreen platform still runs the web
        // engine (its images are blank).
        if (!environment.contains(QStringLiteral("DISPLAY")) &&
            !environment.contains(QStringLiteral("WAYLAND_DISPLAY")))
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        m_process.setProcessEnvironment(environment);
        m_process.start(program, arguments);
    }

    ~DiagnosticProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    DiagnosticProcess(const DiagnosticProcess &) = delete;
    DiagnosticProcess &operator=(const DiagnosticProcess &) = delete;

    // Longer than any mode runs on a quiet machine many times over: a test
    // waits for the mode's own outcome (its result or its own time-out),
    // never for a figure of its own that a busy machine can overrun.
    static constexpr int OutcomeWaitMs = 240'000;

    // True when the process ended on its own.
    bool waitForExit(int milliseconds = OutcomeWaitMs)
    {
        if (m_process.state() != QProcess::NotRunning) {
            QEventLoop loop;
            QObject::connect(&m_process, &QProcess::finished, &loop, &QEventLoop::quit);
            QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
            loop.exec();
        }
        if (m_process.state() != QProcess::NotRunning)
            return false;
        m_stdout += m_process.readAllStandardOutput();
        m_stderr += m_process.readAllStandardError();
        return m_process.exitStatus() == QProcess::NormalExit;
    }

    int exitCode() const { return m_process.exitCode(); }
    QStringList lines() const { return QString::fromUtf8(m_stdout).split(u'\n', Qt::SkipEmptyParts); }
    QString errorOutput() const { return QString::fromUtf8(m_stderr); }
    // The first line that starts with the given tag, or a null string.
    QString lineStartingWith(const QString &tag) const
    {
        const QStringList all = lines();
        for (const QString &line : all) {
            if (line.startsWith(tag))
                return line;
        }
        return {};
    }

private:
    QProcess m_process;
    QByteArray m_stdout;
    QByteArray m_stderr;
};

} // namespace Tavlo::Test
