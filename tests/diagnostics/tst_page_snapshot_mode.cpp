/*
 * Starts the built program in "--snapshot" mode against pages that SnapshotTestServer serves on
 * 127.0.0.1. It checks the SNAPSHOT_ lines on standard output and, with "--out", the PNG file. The
 * server lives in the test process and answers only while waitForExit runs the event loop. Each
 * page targets one case: line breaks, long text, a removed body, script dialogs and a missing
 * title.
 */
#include "DiagnosticProcess.h"

#include "core/app/AppInfo.h"
#include "gui/web/BrowserIdentityProfile.h"
#include "support/SnapshotTestServer.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTest>

using namespace Tavlo;
using Tavlo::Test::DiagnosticProcess;
using Tavlo::Test::SnapshotTestServer;
using Tavlo::Test::TempUserDirs;

namespace {
// 3000 digits. The text line is expected to hold only the first 1500.
const QString Digits = QString(QStringLiteral("0123456789")).repeated(300);

// This is the same test DiagnosticProcess makes before it picks the offscreen platform. Pixels are
// checked only when it is true.
bool realDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}
} // namespace

// "--snapshot" run as a user runs it, against pages served on 127.0.0.1.
class TestPageSnapshotMode final : public QObject
{
    Q_OBJECT

private:
    SnapshotTestServer m_server;

private slots:
    // Pages must be added before listen, because the URLs come from the listening server.
    void initTestCase()
    {
        m_server.addPage(QStringLiteral("/lines"),
                         "<!doctype html><html><head><title>Three lines</title></head>"
                         "<body style=\"margin:0;background:#ff0000\">alpha<br>beta<br>gamma</body></html>");
        m_server.addPage(QStringLiteral("/long"),
                         "<!doctype html><html><head><title>Long</title></head><body>" + Digits.toLatin1() +
                             "</body></html>");
        // The body is removed once the document is parsed, so the text line is empty while the
        // title stays.
        m_server.addPage(QStringLiteral("/nobody"),
                         "<!doctype html><html><head><title>No body</title><script>"
                         "addEventListener('DOMContentLoaded', () => document.body.remove());"
                         "</script></head><body>gone</body></html>");
        // confirm gets no answer and counts as false, so document.write puts "no" between the two
        // words: "before no after".
        m_server.addPage(QStringLiteral("/dialogs"),
                         "<!doctype html><html><head><title>Dialogs</title></head><body>before "
                         "<script>alert('hi'); document.write(confirm('sure?') ? 'yes' : 'no');</script>"
                         " after</body></html>");
        m_server.addPage(QStringLiteral("/untitled"), "<!doctype html><html><body>plain</body></html>");
        QVERIFY(m_server.listen());
    }

    void printsThePage_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        // clang-format off
        QTest::newRow("line breaks") << "/lines" << "Three lines" << "alpha beta gamma";
        QTest::newRow("3000 characters") << "/long" << "Long" << Digits.left(1500);
        QTest::newRow("no body") << "/nobody" << "No body" << "";
        QTest::newRow("no title") << "/untitled" << "" << "plain";
        // Nobody is there to answer a dialog; the page goes on at once.
        QTest::newRow("script dialogs") << "/dialogs" << "Dialogs" << "before no after";
        // clang-format on
    }
    void printsThePage()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QFETCH(QString, text);

        // Without "--out" the run ends right after the three text lines.
        const QUrl url = m_server.url(path);
        // Exactly these three lines, in this order, with nothing more after them.
        const QStringList expected = {QStringLiteral("SNAPSHOT_URL=") + url.toString(),
                                      QStringLiteral("SNAPSHOT_TITLE=") + title,
                                      QStringLiteral("SNAPSHOT_TEXT=") + text};
        // The timed capture takes whatever is shown at 20 s: on a machine too
        // busy to load a local page by then, an empty document, by design.
        // Such a run is tried again; the loaded page is what is checked.
        const QStringList nothingLoaded = {QStringLiteral("SNAPSHOT_URL=") + url.toString(),
                                           QStringLiteral("SNAPSHOT_TITLE="),
                                           QStringLiteral("SNAPSHOT_TEXT=")};
        // After three empty captures the last one stays in lines, and the comparison below fails.
        QStringList lines;
        for (int attempt = 0; attempt < 3; ++attempt) {
            TempUserDirs dirs;
            DiagnosticProcess tavlo(dirs, {QStringLiteral("--snapshot"), url.toString()});
            QVERIFY2(tavlo.waitForExit(), qPrintable(tavlo.errorOutput()));
            QCOMPARE(tavlo.exitCode(), 0);
            lines = tavlo.lines();
            if (lines != nothingLoaded)
                break;
            qWarning("the timed capture came before the page loaded; trying again");
        }
        QCOMPARE(lines, expected);
    }

    void writesAnImage()
    {
        TempUserDirs dirs;
        // An existing file at the path is replaced.
        const QString out = dirs.root() + QStringLiteral("/snap.png");
        // The file's content is not an image, so a PNG that loads afterwards proves the file was
        // overwritten.
        QFile old(out);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("not an image");
        old.close();

        const QUrl url = m_server.url(QStringLiteral("/lines"));
        DiagnosticProcess tavlo(dirs,
                                {QStringLiteral("--snapshot"), url.toString(), QStringLiteral("--out"), out});
        QVERIFY2(tavlo.waitForExit(), qPrintable(tavlo.errorOutput()));
        QCOMPARE(tavlo.exitCode(), 0);

        const QStringList lines = tavlo.lines();
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines.at(2), QStringLiteral("SNAPSHOT_TEXT=alpha beta gamma"));
        // The reported byte count must match the file's size on disk.
        QCOMPARE(lines.at(3), QStringLiteral("SNAPSHOT_PNG=%1 bytes=%2").arg(out).arg(QFileInfo(out).size()));

        QImage image;
        QVERIFY(image.load(out, "PNG"));
        // The centre pixel lies in the page's red background, since the body has no margin.
        QCOMPARE(image.size(), QSize(1280, 860));
        // The offscreen platform draws no page content; a display shows it.
        if (realDisplay())
            QCOMPARE(QColor(image.pixel(640, 430)), QColor(Qt::red));

        // The page saw the meeting view's user agent.
        QVERIFY(m_server.userAgents().contains(Tavlo::engineBrowserIdentity().userAgent.toLatin1()));
    }

    // The parent folder does not exist, so the write fails. The run still exits with 0 and reports
    // the failure as the fourth line.
    void reportsAnImageThatCannotBeWritten()
    {
        TempUserDirs dirs;
        const QString out = dirs.root() + QStringLiteral("/missing-folder/snap.png");
        const QUrl url = m_server.url(QStringLiteral("/lines"));
        DiagnosticProcess tavlo(dirs,
                                {QStringLiteral("--snapshot"), url.toString(), QStringLiteral("--out"), out});
        QVERIFY2(tavlo.waitForExit(), qPrintable(tavlo.errorOutput()));
        QCOMPARE(tavlo.exitCode(), 0);

        const QStringList lines = tavlo.lines();
        QCOMPARE(lines.size(), 4);
        QVERIFY2(lines.at(3).startsWith(QStringLiteral("SNAPSHOT_PNG_FAILED=")), qPrintable(lines.at(3)));
        // The failure line must carry a reason after the key.
        QVERIFY(lines.at(3).size() > QStringLiteral("SNAPSHOT_PNG_FAILED=").size());
        QVERIFY(!QFile::exists(out));
    }
};

// The test process needs no GUI of its own. Only the started program shows a window.
QTEST_GUILESS_MAIN(TestPageSnapshotMode)
#include "tst_page_snapshot_mode.moc"
