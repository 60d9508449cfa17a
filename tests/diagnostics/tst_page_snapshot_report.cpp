/*
 * Data-driven QtTest checks of the snapshot report helpers: flattenedText turns line feeds into
 * spaces and cuts at 1500 characters as a reader counts them, textFromResult keeps only string
 * results, the line builders give exact KEY=value lines, and CaptureSchedule decides which quiet
 * periods and timed captures take a snapshot. Each _data slot fills rows that the slot of the same
 * name fetches and compares. The schedule tests build a fresh CaptureSchedule each time, because
 * its answers depend on the calls made before.
 */
#include "core/diagnostics/PageSnapshotReport.h"

#include <QTest>

namespace Snapshot = Tavlo::Diagnostics::PageSnapshot;

class TestPageSnapshotReport final : public QObject
{
    Q_OBJECT

private slots:
    void flattenedText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        // Ten digits repeated 300 times give 3000 characters, so left(1500) and left(1499) make
        // rows at and just below the limit.
        const QString digits = QString(QStringLiteral("0123456789")).repeated(300);
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("line feeds become spaces") << "one\ntwo\n\nthree\n"
                                                  << "one two  three ";
        // Carriage returns and tabs stay as they are, so "a\r\nb\tc" becomes "a\r b\tc".
        QTest::newRow("only line feeds are replaced") << "a\r\nb\tc"
                                                      << "a\r b\tc";
        QTest::newRow("3000 characters keep 1500") << digits << digits.left(1500);
        QTest::newRow("exactly 1500") << digits.left(1500) << digits.left(1500);
        QTest::newRow("1499") << digits.left(1499) << digits.left(1499);
        // 1000 copies of "x\n" are 2000 characters; after the line feeds become spaces the first
        // 1500 characters are 750 copies of "x ".
        QTest::newRow("cut after replacing")
            << QString(QStringLiteral("x\n")).repeated(1000) << QString(QStringLiteral("x ")).repeated(750);

        // Characters as a reader counts them: an emoji outside the basic plane
        // is one character, and is not split at the cut.
        const QString face = QString::fromUtf8("\xF0\x9F\x98\x80"); // U+1F600
        // Each face is two UTF-16 code units, so a cut by QString length would keep only 750
        // faces; the row expects all 1500.
        QTest::newRow("emoji count once") << face.repeated(1600) << face.repeated(1500);
        // 1499 letters and the face make 1500 characters but 1501 code units; the face is kept
        // whole and only the trailing "b" is dropped.
        QTest::newRow("emoji at the cut")
            << QString(QStringLiteral("a")).repeated(1499) + face + QStringLiteral("b")
            << QString(QStringLiteral("a")).repeated(1499) + face;
        const QString accented = QStringLiteral("e") + QChar(0x0301); // e + combining acute
        // Each letter with its mark is two code points but one character, so 1501 of them keep
        // 1500, which is 3000 code units.
        QTest::newRow("combining marks stay with their letter")
            << accented.repeated(1501) << accented.repeated(1500);
    }
    void flattenedText()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(Snapshot::flattenedText(text), expected);
    }

    void textFromResult_data()
    {
        QTest::addColumn<QVariant>("result");
        QTest::addColumn<QString>("text");
        QTest::newRow("string") << QVariant(QStringLiteral("hello")) << "hello";
        // Only a string variant gives text; a number, a null variant and a map all give an empty
        // string.
        QTest::newRow("number") << QVariant(5) << "";
        QTest::newRow("nothing") << QVariant() << "";
        QTest::newRow("object") << QVariant(QVariantMap{{QStringLiteral("a"), 1}}) << "";
    }
    void textFromResult()
    {
        QFETCH(QVariant, result);
        QFETCH(QString, text);
        QCOMPARE(Snapshot::textFromResult(result), text);
    }

    void lines_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("expected");
        // The space in the URL path comes out percent-encoded as %20, and the text is flattened as
        // flattenedText does, so "x\ny" becomes "x y".
        QTest::newRow("page") << Snapshot::textLines(QUrl(QStringLiteral("http://127.0.0.1:8080/a b")),
                                                     QStringLiteral("Title"), QStringLiteral("x\ny"))
                              << QStringList{"SNAPSHOT_URL=http://127.0.0.1:8080/a%20b",
                                             "SNAPSHOT_TITLE=Title", "SNAPSHOT_TEXT=x y"};
        // With nothing known, all three keys are still printed, each with an empty value.
        QTest::newRow("nothing known") << Snapshot::textLines(QUrl(), QString(), QString())
                                       << QStringList{"SNAPSHOT_URL=", "SNAPSHOT_TITLE=", "SNAPSHOT_TEXT="};
        QTest::newRow("png") << QStringList{Snapshot::pngLine(QStringLiteral("/tmp/x.png"), 1234)}
                             << QStringList{"SNAPSHOT_PNG=/tmp/x.png bytes=1234"};
        // Percent sequences such as %1, %2 and %L1 in the path must come out literally, as they
        // would not if the path were filled into a QString::arg placeholder.
        QTest::newRow("png path with percent signs")
            << QStringList{Snapshot::pngLine(QStringLiteral("/tmp/100%1 %2 %L1.png"), 77)}
            << QStringList{"SNAPSHOT_PNG=/tmp/100%1 %2 %L1.png bytes=77"};
        QTest::newRow("png failed") << QStringList{Snapshot::pngFailedLine(
                                           QStringLiteral("Permission denied"))}
                                    << QStringList{"SNAPSHOT_PNG_FAILED=Permission denied"};
        // A missing reason is printed as "unknown".
        QTest::newRow("png failed, no reason") << QStringList{Snapshot::pngFailedLine(std::nullopt)}
                                               << QStringList{"SNAPSHOT_PNG_FAILED=unknown"};
        QTest::newRow("encode") << QStringList{Snapshot::encodeFailedLine()}
                                << QStringList{"SNAPSHOT_PNG_FAILED=encode"};
        QTest::newRow("timeout") << QStringList{Snapshot::timeoutLine(
                                        QUrl(QStringLiteral("http://127.0.0.1:9/")))}
                                 << QStringList{"SNAPSHOT_TIMEOUT currentURL=http://127.0.0.1:9/"};
        // An empty URL is printed as "nil" instead of an empty value.
        QTest::newRow("timeout, no url")
            << QStringList{Snapshot::timeoutLine(QUrl())} << QStringList{"SNAPSHOT_TIMEOUT currentURL=nil"};
    }
    void lines()
    {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, expected);
        QCOMPARE(lines, expected);
    }

    // navigationFinished returns a token for the quiet period that starts then, and settled(token)
    // is true only for the latest one: first and second are taken, the first is refused, the
    // second settles, and a third navigation after a settle settles again.
    void everyQuietPeriodCaptures()
    {
        Snapshot::CaptureSchedule schedule;
        const int first = schedule.navigationFinished();
        const int second = schedule.navigationFinished();
        // A navigation that finished meanwhile cancels the earlier quiet period.
        QVERIFY(!schedule.settled(first));
        QVERIFY(schedule.settled(second));
        // The settle path does not use the timed captures' flag.
        QVERIFY(schedule.firstTimedCapture(false));
        const int third = schedule.navigationFinished();
        QVERIFY(schedule.settled(third));
    }

    void timedCaptures_data()
    {
        QTest::addColumn<bool>("loadingAtFirst");
        QTest::addColumn<bool>("firstCaptures");
        QTest::addColumn<bool>("secondCaptures");
        // A settled page takes the first timed capture and the second declines; a page still
        // loading at the first one lets it decline and the second one captures.
        QTest::newRow("settled page: the first one") << false << true << false;
        QTest::newRow("still loading: the second one") << true << false << true;
    }
    void timedCaptures()
    {
        QFETCH(bool, loadingAtFirst);
        QFETCH(bool, firstCaptures);
        QFETCH(bool, secondCaptures);
        Snapshot::CaptureSchedule schedule;
        QCOMPARE(schedule.firstTimedCapture(loadingAtFirst), firstCaptures);
        QCOMPARE(schedule.secondTimedCapture(), secondCaptures);
        // Never a third.
        QVERIFY(!schedule.firstTimedCapture(false));
        QVERIFY(!schedule.secondTimedCapture());
    }
};

QTEST_GUILESS_MAIN(TestPageSnapshotReport)
#include "tst_page_snapshot_report.moc"
