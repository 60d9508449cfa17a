#include "DiagnosticProcess.h"

#include "core/app/AppInfo.h"
#include "gui/web/BrowserIdentityProfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Tavlo;
using Tavlo::Test::DiagnosticProcess;
using Tavlo::Test::TempUserDirs;

// "--self-test" run as a user runs it: the built binary, its own window and
// web view, its report on standard output.
class TestFeatureProbeMode final : public QObject
{
    Q_OBJECT

private slots:
    void reportsAfterTheProbePageFinishes()
    {
        // The run ends with the first report: the page's, or the 4-second
        // poll's when the page has not finished by then. A machine too busy to
        // load a local page in 4 s gets the poll by design; that run is tried
        // again, as the finished page is what this test is about.
        QStringList lines;
        for (int attempt = 0; attempt < 3; ++attempt) {
            TempUserDirs dirs;
            DiagnosticProcess tavlo(dirs, {QStringLiteral("--self-test")});
            QVERIFY2(tavlo.waitForExit(), qPrintable(tavlo.errorOutput()));
            QCOMPARE(tavlo.exitCode(), 0);
            lines = tavlo.lines();
            if (lines.contains(QStringLiteral("PROBE_FINISH url=https://tavlo-probe.invalid/")))
                break;
            qWarning("the poll came before the page finished; trying again");
        }
        // On a loaded machine the 4-second poll can come while the finished
        // page's report is still on its way; then its line joins the output
        // and the report that arrives first is the poll's, whose last two keys
        // come the other way round.
        const bool polled = lines.removeIf([](const QString &line) {
            return line.startsWith(QLatin1String("PROBE_POLL "));
        }) > 0;
        QVERIFY2(lines.size() == 13, qPrintable(lines.join(u'\n')));
        const QStringList expectedHead = {
            "PROBE_LOADING",
            "PROBE_START url=https://tavlo-probe.invalid/",
            "PROBE_FINISH url=https://tavlo-probe.invalid/",
            "hasMediaDevices=1",
            "hasGetUserMedia=1",
            "hasGetDisplayMedia=1",
            "hasEnumerateDevices=1",
            QStringLiteral("userAgent=") + Tavlo::engineBrowserIdentity().userAgent,
            "secureContext=1",
        };
        QStringList expected = expectedHead;
        if (polled && lines.value(7).startsWith(QLatin1String("secureContext=")))
            expected.swapItemsAt(7, 8);
        QCOMPARE(lines.mid(0, 9), expected);
        QVERIFY(lines.at(9).startsWith(QStringLiteral("AV_VIDEO_DEVICES=")));
        QVERIFY(lines.at(10).startsWith(QStringLiteral("AV_AUDIO_DEVICES=")));

        // Whatever this machine has, the states are among the known words.
        const QStringList states = {"notDetermined", "restricted", "denied", "authorized"};
        QVERIFY(lines.at(11).startsWith(QStringLiteral("CAMERA_AUTH=")));
        QVERIFY2(states.contains(lines.at(11).section(u'=', 1)), qPrintable(lines.at(11)));
        QVERIFY(lines.at(12).startsWith(QStringLiteral("MIC_AUTH=")));
        QVERIFY2(states.contains(lines.at(12).section(u'=', 1)), qPrintable(lines.at(12)));
    }

    // The device lists come from a module of their own, which the program
    // finds next to it; a program without it still reports, and says why
    // its lists are empty.
    void listsMediaThroughItsModule()
    {
        const QString missing = QStringLiteral("cameras and microphones cannot be listed");
        {
            TempUserDirs dirs;
            DiagnosticProcess tavlo(dirs, {QStringLiteral("--self-test")});
            QVERIFY2(tavlo.waitForExit(), qPrintable(tavlo.errorOutput()));
            QCOMPARE(tavlo.exitCode(), 0);
            QVERIFY2(!tavlo.errorOutput().contains(missing), qPrintable(tavlo.errorOutput()));
        }

        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        QVERIFY(QDir(elsewhere.path()).mkpath(QStringLiteral("bin")));
        const QString alone = elsewhere.filePath(QStringLiteral("bin/tavlo"));
        QVERIFY(QFile::copy(QStringLiteral(TAVLO_BINARY), alone));
        TempUserDirs dirs;
        DiagnosticProcess tavlo(dirs, {QStringLiteral("--self-test")}, alone);
        QVERIFY2(tavlo.waitForExit(), qPrintable(tavlo.errorOutput()));
        QCOMPARE(tavlo.exitCode(), 0);
        QVERIFY2(tavlo.errorOutput().contains(missing), qPrintable(tavlo.errorOutput()));
        QCOMPARE(tavlo.lineStartingWith(QStringLiteral("AV_VIDEO_DEVICES=")),
                 QStringLiteral("AV_VIDEO_DEVICES="));
        QCOMPARE(tavlo.lineStartingWith(QStringLiteral("CAMERA_AUTH=")),
                 QStringLiteral("CAMERA_AUTH=notDetermined"));
    }
};

QTEST_GUILESS_MAIN(TestFeatureProbeMode)
#include "tst_feature_probe_mode.moc"
