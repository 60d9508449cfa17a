/*
 * Checks that ReminderRecords keeps snooze times and dismissed keys in a KeyValueStore, in a file
 * that a later launch can read back. Each test gets a fresh temporary settings file, a store over
 * it and a records object over that store, built in init and torn down in cleanup. Tests write
 * through the records object or put raw JSON straight into the store. They then read back through
 * the records, through the store or from the file itself. The cases cover round trips, stored
 * values of the wrong shape, and pruning dismissals by the start time at the end of their key.
 */
#include "core/app/KeyValueStore.h"
#include "core/reminders/ReminderRecords.h"
#include "support/TempUserDirs.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimeZone>

using namespace Tavlo;

namespace {

const QLatin1String SnoozesKey(ReminderRecords::SnoozesKey);
const QLatin1String DismissedKey(ReminderRecords::DismissedKey);

QDateTime instant(double secondsSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(secondsSinceEpoch * 1000.0), QTimeZone::utc());
}

} // namespace

class ReminderRecordsTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Test::TempUserDirs> dirs;
    std::unique_ptr<KeyValueStore> store;
    std::unique_ptr<ReminderRecords> records;

    // What a later launch would read from the same file.
    QJsonObject fileContents() const
    {
        // Reads the file directly rather than through the store, so a test sees what reached disk.
        // A missing or unreadable file gives an empty object.
        QFile file(dirs->settingsFile());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

private Q_SLOTS:
    void init()
    {
        dirs = std::make_unique<Test::TempUserDirs>();
        store = std::make_unique<KeyValueStore>(dirs->settingsFile());
        records = std::make_unique<ReminderRecords>(*store);
    }
    // Resets in reverse order of construction, because records was built over *store and store
    // over the temporary directory's settings file.
    void cleanup()
    {
        records.reset();
        store.reset();
        dirs.reset();
    }

    void absentRecordsReadEmpty()
    {
        QVERIFY(records->loadSnoozes().isEmpty());
        QVERIFY(records->loadDismissals().isEmpty());
        QVERIFY(records->storedDismissals().isEmpty());
    }

    void snoozesKeepFractionsAndSurviveARestart()
    {
        records->setSnooze(QStringLiteral("ev|42"), instant(1'772'445'600.25));
        // A negative, half-second instant checks that times before the epoch round-trip as plain
        // JSON numbers too.
        records->setSnooze(QStringLiteral("other|7"), instant(-12.5));
        const QJsonObject stored = fileContents().value(SnoozesKey).toObject();
        QCOMPARE(stored.value(QStringLiteral("ev|42")).toDouble(), 1'772'445'600.25);
        QCOMPARE(stored.value(QStringLiteral("other|7")).toDouble(), -12.5);

        // A second store opened on the same file can only see what was written there, so the table
        // below is rebuilt from the file's numbers.
        KeyValueStore reopened(dirs->settingsFile());
        const ReminderRecords::SnoozeTable table = ReminderRecords(reopened).loadSnoozes();
        QCOMPARE(table.size(), 2);
        QCOMPARE(table.value(QStringLiteral("ev|42")), instant(1'772'445'600.25));
        QCOMPARE(table.value(QStringLiteral("other|7")), instant(-12.5));
    }

    void snoozingTwiceKeepsTheLatestAndRemovingTakesOnlyThatKey()
    {
        records->setSnooze(QStringLiteral("a|1"), instant(100));
        records->setSnooze(QStringLiteral("b|1"), instant(200));
        records->setSnooze(QStringLiteral("a|1"), instant(300));
        QCOMPARE(records->loadSnoozes(),
                 (ReminderRecords::SnoozeTable{{QStringLiteral("a|1"), instant(300)},
                                               {QStringLiteral("b|1"), instant(200)}}));
        // Passing std::nullopt deletes that key from the table instead of storing a null for it.
        records->setSnooze(QStringLiteral("a|1"), std::nullopt);
        QCOMPARE(records->loadSnoozes(),
                 (ReminderRecords::SnoozeTable{{QStringLiteral("b|1"), instant(200)}}));
        // Emptied, the record stays as an empty table.
        records->setSnooze(QStringLiteral("b|1"), std::nullopt);
        QCOMPARE(fileContents().value(SnoozesKey), QJsonValue(QJsonObject()));
    }

    // Each row puts a value where one bad entry or the wrong JSON type makes the whole table
    // unreadable, not just that entry.
    void unreadableSnoozeTableReadsEmpty_data()
    {
        QTest::addColumn<QJsonValue>("stored");
        QTest::newRow("a string among numbers")
            << QJsonValue(QJsonObject{{QStringLiteral("a|1"), 100.0},
                                      {QStringLiteral("b|2"), QStringLiteral("200")},
                                      {QStringLiteral("c|3"), 300.0}});
        QTest::newRow("a null among numbers")
            << QJsonValue(QJsonObject{{QStringLiteral("a|1"), 100.0}, {QStringLiteral("b|2"), QJsonValue()}});
        QTest::newRow("a boolean") << QJsonValue(QJsonObject{{QStringLiteral("a|1"), true}});
        QTest::newRow("not a table") << QJsonValue(QJsonArray{100.0});
        QTest::newRow("a text") << QJsonValue(QStringLiteral("a|1"));
    }
    void unreadableSnoozeTableReadsEmpty()
    {
        QFETCH(QJsonValue, stored);
        store->setValue(SnoozesKey, stored);
        QVERIFY(records->loadSnoozes().isEmpty());
        // The next change starts from empty.
        records->setSnooze(QStringLiteral("z|9"), instant(900));
        QCOMPARE(records->loadSnoozes(),
                 (ReminderRecords::SnoozeTable{{QStringLiteral("z|9"), instant(900)}}));
        QCOMPARE(fileContents().value(SnoozesKey), QJsonValue(QJsonObject{{QStringLiteral("z|9"), 900.0}}));
    }

    void dismissalsAreASetKeptInStoredOrder()
    {
        records->addDismissal(QStringLiteral("b|2"));
        records->addDismissal(QStringLiteral("a|1"));
        // Adding a key that is already present keeps its first position, so the order stays 'b|2'
        // then 'a|1'.
        records->addDismissal(QStringLiteral("b|2"));
        QCOMPARE(records->storedDismissals(), (QStringList{QStringLiteral("b|2"), QStringLiteral("a|1")}));
        QCOMPARE(fileContents().value(DismissedKey),
                 QJsonValue(QJsonArray{QStringLiteral("b|2"), QStringLiteral("a|1")}));

        records->removeDismissal(QStringLiteral("b|2"));
        QCOMPARE(records->loadDismissals(), QSet<QString>{QStringLiteral("a|1")});
        records->removeDismissal(QStringLiteral("a|1"));
        QCOMPARE(fileContents().value(DismissedKey), QJsonValue(QJsonArray()));
    }

    void removingAnAbsentDismissalStillRewrites()
    {
        // A duplicate is put into the store directly. Removing a key that is not there still
        // rewrites the record, and that rewrite leaves a single 'a|1'.
        store->setValue(DismissedKey, QJsonArray{QStringLiteral("a|1"), QStringLiteral("a|1")});
        records->removeDismissal(QStringLiteral("x|1"));
        QCOMPARE(store->value(DismissedKey), QJsonValue(QJsonArray{QStringLiteral("a|1")}));
    }

    void unreadableDismissalsReadEmpty_data()
    {
        QTest::addColumn<QJsonValue>("stored");
        QTest::newRow("a number among texts") << QJsonValue(QJsonArray{QStringLiteral("a|1"), 5.0});
        QTest::newRow("a table") << QJsonValue(QJsonObject{{QStringLiteral("a|1"), 1.0}});
        QTest::newRow("a text") << QJsonValue(QStringLiteral("a|1"));
    }
    void unreadableDismissalsReadEmpty()
    {
        QFETCH(QJsonValue, stored);
        store->setValue(DismissedKey, stored);
        QVERIFY(records->loadDismissals().isEmpty());
        QVERIFY(records->storedDismissals().isEmpty());
        records->addDismissal(QStringLiteral("z|9"));
        QCOMPARE(records->storedDismissals(), QStringList{QStringLiteral("z|9")});
    }

    // Keys match only as whole, case-sensitive strings. Prefixes, extensions and other casings of
    // 'ev|100' must not match it.
    void keysAreComparedWhole()
    {
        records->addDismissal(QStringLiteral("ev|100"));
        records->setSnooze(QStringLiteral("ev|100"), instant(5));
        const QSet<QString> dismissed = records->loadDismissals();
        const auto snoozes = records->loadSnoozes();
        for (const QString &other :
             {QStringLiteral("ev|1000"), QStringLiteral("ev|10"), QStringLiteral("ev2|100"),
              QStringLiteral("EV|100"), QStringLiteral("v|100")}) {
            QVERIFY2(!dismissed.contains(other), qPrintable(other));
            QVERIFY2(!snoozes.contains(other), qPrintable(other));
        }
        // Removing the shorter 'ev|10' must leave 'ev|100' stored.
        records->removeDismissal(QStringLiteral("ev|10"));
        QCOMPARE(records->storedDismissals(), QStringList{QStringLiteral("ev|100")});
    }

    // The last non-empty bar-separated part of a key is read as a start in epoch seconds. A
    // dismissal is kept only if that start is less than 24 hours before now. With now at
    // 1772445600, 'ev|1772359200' (86400 s ago) is dropped and 'ev|1772359201' is kept. Future,
    // fractional and multi-bar keys are kept, and keys with no readable number are dropped.
    void pruning_data()
    {
        const QDateTime now = instant(1'772'445'600);
        const auto startedAgo = [now](qint64 seconds) {
            return QString::number(now.toSecsSinceEpoch() - seconds);
        };
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("kept");
        QTest::newRow("started 23 hours ago") << QStringLiteral("ev|") + startedAgo(23 * 3600) << true;
        QTest::newRow("started 25 hours ago") << QStringLiteral("ev|") + startedAgo(25 * 3600) << false;
        QTest::newRow("started exactly 24 hours ago")
            << QStringLiteral("ev|") + startedAgo(24 * 3600) << false;
        QTest::newRow("a second under 24 hours") << QStringLiteral("ev|") + startedAgo(24 * 3600 - 1) << true;
        QTest::newRow("future occurrence") << QStringLiteral("ev|") + startedAgo(-7 * 86400) << true;
        QTest::newRow("bars inside the id") << QStringLiteral("a|b|") + startedAgo(3600) << true;
        QTest::newRow("trailing bar skipped") << QStringLiteral("ev|") + startedAgo(3600) + u'|' << true;
        QTest::newRow("not a number after the bar") << QStringLiteral("ev|soon") << false;
        QTest::newRow("no bar, not a number") << QStringLiteral("ev") << false;
        QTest::newRow("bars only") << QStringLiteral("||") << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("not a number") << QStringLiteral("ev|nan") << false;
        QTest::newRow("fractional start")
            << QStringLiteral("ev|") + startedAgo(3600) + QStringLiteral(".5") << true;
    }
    void pruning()
    {
        QFETCH(QString, key);
        QFETCH(bool, kept);
        const QDateTime now = instant(1'772'445'600);
        // The neighbour starts exactly now, so it is kept in every row. This shows that pruning
        // drops only the row's key and keeps the stored order.
        const QString neighbour = QStringLiteral("keep|") + QString::number(now.toSecsSinceEpoch());
        store->setValue(DismissedKey, QJsonArray{neighbour, key});
        // The static predicate and the pruning pass must agree for every row.
        QCOMPARE(ReminderRecords::isRecentDismissal(key, now), kept);
        records->pruneDismissals(now);
        QCOMPARE(records->storedDismissals(), (kept ? QStringList{neighbour, key} : QStringList{neighbour}));
    }

    // Pruning with nothing stored must not create a record, in the store or in the file.
    void pruningLeavesAnAbsentRecordAbsent()
    {
        records->pruneDismissals(instant(1'772'445'600));
        QVERIFY(!store->contains(DismissedKey));
        QVERIFY(!fileContents().contains(DismissedKey));
    }

    void pruningRewritesAnUnreadableRecordEmpty()
    {
        // One number in the array makes the whole record unreadable, so pruning writes an empty
        // array. It does so even though 'ev|99999999999' has a future start and would otherwise be
        // kept.
        store->setValue(DismissedKey, QJsonArray{QStringLiteral("ev|99999999999"), 1.0});
        records->pruneDismissals(instant(1'772'445'600));
        QCOMPARE(store->value(DismissedKey), QJsonValue(QJsonArray()));
    }
};

QTEST_GUILESS_MAIN(ReminderRecordsTest)
#include "tst_reminderrecords.moc"
