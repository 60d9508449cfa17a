/*
 * Checks the two countdown wordings against fixed rows, each giving how long before the meeting's
 * start "now" is; a negative number means after the start. The panel text depends on the
 * reminder's trigger, the locale and the time zone, while the full-screen text is worked out from
 * the start and the current time alone. The rows sit on both sides of each change of wording, so
 * moving a boundary by a millisecond shows up here.
 */
#include "core/reminders/ReminderCountdown.h"

#include <QTest>
#include <QTimeZone>

using namespace Tavlo;

namespace {

// 10:30 in the zone the texts are written for (two hours east of UTC).
const QDateTime Start(QDate(2026, 3, 2), QTime(8, 30), QTimeZone::utc());
// An offset of 7200 seconds, so the start at 08:30 UTC reads as 10:30 in the expected texts.
const QTimeZone Zone(2 * 3600);

} // namespace

class ReminderCountdownTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Both countdowns at the boundaries of their wordings, for a reminder that
    // came by lead time and one that came back from a snooze.
    void texts_data()
    {
        // Milliseconds from now until the start; the row's "now" is the start minus this.
        QTest::addColumn<qint64>("msBeforeStart");
        QTest::addColumn<bool>("snoozed");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("fullScreen");

        const QString en = QStringLiteral("en_US");
        QTest::newRow("two minutes after the start") << qint64(-120'000) << false << en << "starting now"
                                                     << "Starting now";
        QTest::newRow("at the start") << qint64(0) << false << en << "starting now"
                                      << "Starting now";
        // Anything under a whole second still reads as starting now; seconds are rounded down, as
        // the 59.999 s row also shows.
        QTest::newRow("0.999 s before") << qint64(999) << false << en << "starting now"
                                        << "Starting now";
        QTest::newRow("1 s before") << qint64(1000) << false << en << "starts in 1s"
                                    << "Starts in 1s";
        QTest::newRow("42 s before") << qint64(42'000) << false << en << "starts in 42s"
                                     << "Starts in 42s";
        QTest::newRow("59 s before") << qint64(59'000) << false << en << "starts in 59s"
                                     << "Starts in 59s";
        QTest::newRow("59.999 s before") << qint64(59'999) << false << en << "starts in 59s"
                                         << "Starts in 59s";
        // From one minute on, the panel shows whole minutes only, while the full-screen text keeps
        // the seconds, even when they are 0.
        QTest::newRow("60 s before") << qint64(60'000) << false << en << "starts in 1 min"
                                     << "Starts in 1 min 0s";
        QTest::newRow("185 s before") << qint64(185'000) << false << en << "starts in 3 min"
                                      << "Starts in 3 min 5s";
        QTest::newRow("250 s before") << qint64(250'000) << false << en << "starts in 4 min"
                                      << "Starts in 4 min 10s";
        QTest::newRow("3599 s before") << qint64(3'599'000) << false << en << "starts in 59 min"
                                       << "Starts in 59 min 59s";
        // From an hour on, the panel gives the clock time of the start instead, while the
        // full-screen text goes on counting minutes without an upper unit.
        QTest::newRow("3600 s before") << qint64(3'600'000) << false << en << "starts at 10:30 AM"
                                       << "Starts in 60 min 0s";
        QTest::newRow("4500 s before") << qint64(4'500'000) << false << en << "starts at 10:30 AM"
                                       << "Starts in 75 min 0s";
        // A day is 1440 minutes, written without a thousands separator.
        QTest::newRow("a day before, no grouping")
            << qint64(86'400'000) << false << en << "starts at 10:30 AM"
            << "Starts in 1440 min 0s";
        // The same hour in German gives a 24-hour time with no AM or PM.
        QTest::newRow("German short time")
            << qint64(3'600'000) << false << QStringLiteral("de_DE") << "starts at 10:30"
            << "Starts in 60 min 0s";

        // A snoozed reminder only adds "(snoozed)" to the panel text; the full-screen text is the
        // same as for a lead-time one.
        QTest::newRow("snoozed, after the start") << qint64(-30'000) << true << en << "starting now (snoozed)"
                                                  << "Starting now";
        QTest::newRow("snoozed, 42 s before") << qint64(42'000) << true << en << "starts in 42s (snoozed)"
                                              << "Starts in 42s";
        QTest::newRow("snoozed, 250 s before") << qint64(250'000) << true << en << "starts in 4 min (snoozed)"
                                               << "Starts in 4 min 10s";
        QTest::newRow("snoozed, an hour before")
            << qint64(3'600'000) << true << en << "starts at 10:30 AM (snoozed)"
            << "Starts in 60 min 0s";
    }

    void texts()
    {
        QFETCH(qint64, msBeforeStart);
        QFETCH(bool, snoozed);
        QFETCH(QString, locale);
        QFETCH(QString, panel);
        QFETCH(QString, fullScreen);

        // Id, title, start, no Meet link, and the trigger that tells the panel text whether to
        // mark it as snoozed.
        Reminder reminder{QStringLiteral("ev"), QStringLiteral("Standup"), Start, std::nullopt,
                          snoozed ? Trigger::Snoozed : Trigger::LeadTime};
        // For 250 000 ms this is 08:25:50 UTC, which gives "starts in 4 min" and "Starts in 4 min
        // 10s".
        const QDateTime now = Start.addMSecs(-msBeforeStart);
        // The wording is under test, not the locale's time format: Qt 6.8's
        // locale data puts a narrow no-break space before "AM", Qt 6.4's a
        // space.
        QCOMPARE(panelCountdownText(reminder, now, QLocale(locale), Zone).replace(QChar(0x202F), u' '),
                 panel);
        // Gets only the start and the time, so the row's locale and snooze state cannot change
        // this text.
        QCOMPARE(fullScreenCountdownText(reminder.start, now), fullScreen);
    }
};

// The texts need no windows, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(ReminderCountdownTest)
#include "tst_remindercountdown.moc"
