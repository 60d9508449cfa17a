#include "DiagnosticProcess.h"

#include "support/SnapshotTestServer.h"

#include <QTest>

using Tavlo::Test::DiagnosticProcess;
using Tavlo::Test::SnapshotTestServer;
using Tavlo::Test::TempUserDirs;

// Pages that do not settle. These runs take as long as the mode's own timed
// captures and timeout, so both run side by side.
class TestPageSnapshotTimeout final : public QObject
{
    Q_OBJECT

private slots:
    void unsettledPages()
    {
        SnapshotTestServer server;
        // A script that never yields: the page never finishes loading and
        // nothing can be read from it.
        server.addPage(QStringLiteral("/hang"), "<!doctype html><html><head><title>Hang</title></head><body>"
                                                "<script>for (;;) {}</script></body></html>");
        QVERIFY(server.listen());

        TempUserDirs hangDirs;
        const QUrl hangUrl = server.url(QStringLiteral("/hang"));
        DiagnosticProcess hanging(hangDirs, {QStringLiteral("--snapshot"), hangUrl.toString()});

        // A server that never answers: the page never arrives, and the second
        // timed capture takes whatever is shown.
        TempUserDirs silentDirs;
        const QUrl silentUrl = server.silentUrl(QStringLiteral("/never"));
        DiagnosticProcess waiting(silentDirs, {QStringLiteral("--snapshot"), silentUrl.toString()});

        QVERIFY2(waiting.waitForExit(), qPrintable(waiting.errorOutput()));
        QCOMPARE(waiting.exitCode(), 0);
        QCOMPARE(waiting.lines(),
                 (QStringList{QStringLiteral("SNAPSHOT_URL=") + silentUrl.toString(),
                              QStringLiteral("SNAPSHOT_TITLE="), QStringLiteral("SNAPSHOT_TEXT=")}));

        QVERIFY2(hanging.waitForExit(), qPrintable(hanging.errorOutput()));
        QCOMPARE(hanging.exitCode(), 3);
        QCOMPARE(hanging.lines(),
                 QStringList{QStringLiteral("SNAPSHOT_TIMEOUT currentURL=") + hangUrl.toString()});
    }
};

QTEST_GUILESS_MAIN(TestPageSnapshotTimeout)
#include "tst_page_snapshot_timeout.moc"
