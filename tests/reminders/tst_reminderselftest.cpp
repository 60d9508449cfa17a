/*
 * Runs ReminderSelfTest against a ReminderFixture whose clock is fixed at 750 ms past a whole
 * second, and compares each reported line with allPassReport. runSelfTest gathers the lines
 * through the callback and returns the failure count from run. Tests change the reminder settings
 * to see which checks fail. They also check that a run leaves the service idle and the calendar
 * without a text override. Finally, the user's stored snooze and dismissal records and the
 * settings file bytes must come back unchanged.
 */
#include "ReminderTestFixture.h"
#include "SelfTestReport.h"

#include "core/reminders/ReminderRecords.h"
#include "core/reminders/ReminderSelfTest.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QTimeZone>

using namespace Tavlo;
using namespace Tavlo::Test;

namespace {

const QLatin1String SnoozesKey(ReminderRecords::SnoozesKey);
const QLatin1String DismissedKey(ReminderRecords::DismissedKey);

} // namespace

class ReminderSelfTestTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ReminderFixture> f;
    QStringList lines;

    // Clears lines first so each report stands alone. The value returned by run is compared with
    // the number of FAIL lines expected.
    int runSelfTest()
    {
        lines.clear();
        ReminderSelfTest test(f->service, f->calendar, [this](const QString &line) { lines.append(line); });
        return test.run();
    }
    // Rebuilds the key the self-test is expected to use: a 'selftest-ev' id with a start 120 s
    // after now, in whole seconds. With the clock at 1772445600.750 s, the key is
    // 'selftest-ev|1772445720'.
    QString syntheticKey() const
    {
        return QStringLiteral("selftest-ev|") + QString::number(f->clock.now().toSecsSinceEpoch() + 120);
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<ReminderFixture>();
        // The extra 750 ms checks that the synthetic start drops the fraction of a second.
        f->clock.setNow(QDateTime::fromMSecsSinceEpoch(1'772'445'600'750, QTimeZone::utc()));
    }
    void cleanup() { f.reset(); }

    void passingRun()
    {
        QCOMPARE(runSelfTest(), 0);
        QCOMPARE(lines, allPassReport(syntheticKey()));
        // The engine is left cleared and the calendar's own list in charge.
        QVERIFY(!f->service.activeReminder());
        QVERIFY(!f->service.showFullScreen());
        QCOMPARE(f->service.panelKey(), std::nullopt);
        QVERIFY(!f->calendar.upcomingTextOverrideForTest());
    }

    // Each row gives the settings, the names of the checks expected to fail, and the record
    // summaries after snoozing and after dismissing, where K is the synthetic key. A one-minute
    // lead fails the first three checks, while a lead of exactly two minutes passes them all.
    void settingsChangeTheOutcome_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("leadMinutes");
        QTest::addColumn<bool>("fullScreen");
        QTest::addColumn<QStringList>("failed");
        QTest::addColumn<QString>("afterSnooze");
        QTest::addColumn<QString>("afterDismiss");
        QTest::newRow("defaults") << true << 5 << false << QStringList()
                                  << QStringLiteral("snoozes=1[K] dismissed=0[]")
                                  << QStringLiteral("snoozes=0[] dismissed=1[K]");
        QTest::newRow("full screen on")
            << true << 5 << true << QStringList() << QStringLiteral("snoozes=1[K] dismissed=0[]")
            << QStringLiteral("snoozes=0[] dismissed=1[K]");
        QTest::newRow("lead of exactly 2 minutes")
            << true << 2 << false << QStringList() << QStringLiteral("snoozes=1[K] dismissed=0[]")
            << QStringLiteral("snoozes=0[] dismissed=1[K]");
        QTest::newRow("reminders off")
            << false << 5 << false
            << QStringList{QStringLiteral("lead fired"),
                           QStringLiteral("panel showing"),
                           QStringLiteral("snoozed panel cleared"),
                           QStringLiteral("snooze re-fired"),
                           QStringLiteral("snooze consumed"),
                           QStringLiteral("dismiss sticks (no re-fire)"),
                           QStringLiteral("un-dismissed snooze re-fires")}
            << QStringLiteral("snoozes=0[] dismissed=0[]") << QStringLiteral("snoozes=1[K] dismissed=0[]");
        QTest::newRow("lead under 2 minutes")
            << true << 1 << false
            << QStringList{QStringLiteral("lead fired"), QStringLiteral("panel showing"),
                           QStringLiteral("snoozed panel cleared")}
            << QStringLiteral("snoozes=0[] dismissed=0[]") << QStringLiteral("snoozes=0[] dismissed=1[K]");
    }
    void settingsChangeTheOutcome()
    {
        QFETCH(bool, enabled);
        QFETCH(int, leadMinutes);
        QFETCH(bool, fullScreen);
        QFETCH(QStringList, failed);
        QFETCH(QString, afterSnooze);
        QFETCH(QString, afterDismiss);
        f->settings.setRemindersEnabled(enabled);
        f->settings.setReminderLeadMinutes(leadMinutes);
        f->settings.setFullScreenRemindersEnabled(fullScreen);

        QCOMPARE(runSelfTest(), failed.size());
        QStringList expected = allPassReport(syntheticKey());
        for (QString &line : expected) {
            // Turns 'PASS name' into 'FAIL name' for each expected failure, matching on the name
            // after the five-character prefix.
            if (line.startsWith(QLatin1String("PASS ")) && failed.contains(line.mid(5)))
                line.replace(0, 4, QStringLiteral("FAIL"));
        }
        // Entries 3 and 8 of the report hold the record summaries after snooze and after dismiss,
        // with each K replaced by the synthetic key.
        expected[3] = QStringLiteral("after snooze: ") + QString(afterSnooze).replace(u'K', syntheticKey());
        expected[8] = QStringLiteral("after dismiss: ") + QString(afterDismiss).replace(u'K', syntheticKey());
        // With failures, the last line becomes a count. For example, the lead-under-2-minutes row
        // gives 'REMINDER_SELFTEST: 3 FAILURE(S)'.
        if (!failed.isEmpty())
            expected.last() = QStringLiteral("REMINDER_SELFTEST: %1 FAILURE(S)").arg(failed.size());
        QCOMPARE(lines, expected);
    }

    // What the user had under the two keys comes back exactly, and keys that
    // were absent stay absent.
    void recordsAreRestored_data()
    {
        QTest::addColumn<QJsonValue>("snoozes");
        QTest::addColumn<QJsonValue>("dismissed");
        // Undefined marks a key the user never had. The contains checks after the run expect such
        // keys to stay absent.
        const QJsonValue absent(QJsonValue::Undefined);
        // One stored snooze already has a 'selftest-ev' key, and it must come back too.
        const QJsonValue snoozes(QJsonObject{{QStringLiteral("work|1772449200"), 1772448900.125},
                                             {QStringLiteral("selftest-ev|1"), 3.0}});
        const QJsonValue dismissed(QJsonArray{QStringLiteral("old|1000"), QStringLiteral("x|1772449200"),
                                              QStringLiteral("x|1772449200")});
        QTest::newRow("both absent") << absent << absent;
        QTest::newRow("both present") << snoozes << dismissed;
        QTest::newRow("snoozes only") << snoozes << absent;
        QTest::newRow("dismissals only, empty") << absent << QJsonValue(QJsonArray());
        QTest::newRow("unreadable values")
            << QJsonValue(QJsonObject{{QStringLiteral("a|1"), QStringLiteral("soon")}}) << QJsonValue(42);
    }
    void recordsAreRestored()
    {
        QFETCH(QJsonValue, snoozes);
        QFETCH(QJsonValue, dismissed);
        // An unrelated key and a byte copy of the file taken before the run check that nothing on
        // disk differs afterwards.
        f->defaults.setValue(QStringLiteral("unrelated"), QStringLiteral("kept"));
        f->defaults.setValue(SnoozesKey, snoozes);
        f->defaults.setValue(DismissedKey, dismissed);
        QFile file(f->dirs.settingsFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();

        QCOMPARE(runSelfTest(), 0);
        QCOMPARE(f->defaults.contains(SnoozesKey), !snoozes.isUndefined());
        QCOMPARE(f->defaults.contains(DismissedKey), !dismissed.isUndefined());
        QCOMPARE(f->defaults.value(SnoozesKey), snoozes);
        QCOMPARE(f->defaults.value(DismissedKey), dismissed);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }

    // Whatever the calendar lists, even an event that would come first, takes
    // no part in the run.
    void theUsersEventsTakeNoPart()
    {
        // The user's meeting starts 30 s from now, before the synthetic event. The run must still
        // pass and leave no text override.
        f->setEvents({meeting(QStringLiteral("mine"), f->clock.now().addSecs(30))});
        QCOMPARE(runSelfTest(), 0);
        QVERIFY(!f->calendar.upcomingTextOverrideForTest());
    }
};

QTEST_GUILESS_MAIN(ReminderSelfTestTest)
#include "tst_reminderselftest.moc"
