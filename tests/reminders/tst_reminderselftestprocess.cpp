/*
 * Runs the built application as a separate process in its "--reminder-test" mode and checks what
 * it prints and what it leaves in its settings file. Each test function gets fresh temporary user
 * directories from init(), writes a settings JSON there if the case needs one, starts the binary
 * with runApp(), and then compares the captured stdout lines, the exit status and the settings
 * file read back afterwards. The report printed by the application names a synthetic meeting by a
 * key; syntheticKey() recovers that key so the full expected report can be built for comparison.
 */
#include "SelfTestReport.h"

#include "core/reminders/ReminderRecords.h"
#include "support/TempUserDirs.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

using namespace Tavlo;

namespace {

// Wrapped as QLatin1String so they can index QJsonObject directly, under the same names the
// records use in the settings file.
const QLatin1String SnoozesKey(ReminderRecords::SnoozesKey);
const QLatin1String DismissedKey(ReminderRecords::DismissedKey);

// Outcome of one application run; the defaults of -1 and CrashExit stay only if the result is
// never filled in.
struct Run
{
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    QStringList lines;
    // Seconds since the epoch, taken just before start and just after finishing; syntheticKey()
    // checks the printed start against this interval.
    qint64 startedAt = 0;
    qint64 endedAt = 0;
    QByteArray errors;
};

} // namespace

// The built application in "--reminder-test" mode, on a store of its own.
class ReminderSelfTestProcessTest : public QObject
{
    Q_OBJECT

private:
    // Created in init() and dropped in cleanup(), so no settings file carries over between test
    // functions or data rows.
    std::unique_ptr<Test::TempUserDirs> dirs;

    // Replaces the whole settings file, creating its directory first; a failed QVERIFY here marks
    // the test failed and returns from this helper only.
    void writeSettings(const QJsonObject &values)
    {
        QVERIFY(QDir().mkpath(QFileInfo(dirs->settingsFile()).absolutePath()));
        QFile file(dirs->settingsFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(values).toJson());
    }
    // Gives an empty object when the file is missing, as it is before any write; unparsable
    // content also ends up as an empty object.
    QJsonObject readSettings() const
    {
        QFile file(dirs->settingsFile());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    Run runApp()
    {
        Run run;
        QProcess process;
        QProcessEnvironment env = dirs->processEnvironment();
        // The offscreen platform lets the application start without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        run.startedAt = QDateTime::currentSecsSinceEpoch();
        process.start(QStringLiteral(TAVLO_BINARY), {QStringLiteral("--reminder-test")});
        // Waits up to 120 s; a process still running then is killed and reaped, and its exit
        // status reads as a crash.
        if (!process.waitForFinished(120'000)) {
            process.kill();
            process.waitForFinished();
        }
        run.endedAt = QDateTime::currentSecsSinceEpoch();
        run.exitCode = process.exitCode();
        run.exitStatus = process.exitStatus();
        run.errors = process.readAllStandardError();
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        // A trailing newline leaves an empty last element: "A\nB\n" splits to ["A", "B", ""], and
        // the empty one is removed below.
        run.lines = out.split(u'\n');
        if (!run.lines.isEmpty() && run.lines.last().isEmpty())
            run.lines.removeLast();
        return run;
    }

    // The key of the synthetic meeting as printed, checked to start about
    // two minutes after the run began.
    static QString syntheticKey(const Run &run)
    {
        // Group 1 is the whole "selftest-ev|<digits>" key, group 2 its start in seconds; the first
        // printed key whose start falls in range wins, and an empty string means none did.
        static const QRegularExpression pattern(QStringLiteral("\\[(selftest-ev\\|(\\d+))\\]"));
        for (const QString &line : run.lines) {
            const QRegularExpressionMatch match = pattern.match(line);
            if (match.hasMatch()) {
                const qint64 start = match.captured(2).toLongLong();
                // Accepts starts from 120 s after the run began to 120 s after it ended: startedAt
                // 1000 and endedAt 1005 admit 1120 through 1125.
                if (start >= run.startedAt + 120 && start <= run.endedAt + 120)
                    return match.captured(1);
            }
        }
        return {};
    }

private Q_SLOTS:
    void init() { dirs = std::make_unique<Test::TempUserDirs>(); }
    void cleanup() { dirs.reset(); }

    // With no settings file, every check passes, and the run leaves neither snooze nor dismissal
    // records behind.
    void freshStorePassesEverything()
    {
        const Run run = runApp();
        QCOMPARE(run.exitStatus, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 0);
        const QString k = syntheticKey(run);
        // On failure the whole output is printed, to show what was matched against.
        QVERIFY2(!k.isEmpty(), qPrintable(run.lines.join(u'\n')));
        const QStringList expected = Test::allPassReport(k);
        QCOMPARE(run.lines, expected);
        const QJsonObject after = readSettings();
        QVERIFY(!after.contains(SnoozesKey));
        QVERIFY(!after.contains(DismissedKey));
    }

    // Reminders switched off: of the nine checks seven fail, and the run must leave the setting as
    // it found it.
    void remindersDisabledFailsSeven()
    {
        writeSettings({{QStringLiteral("remindersEnabled"), false}});
        const Run run = runApp();
        QCOMPARE(run.exitCode, 0);
        // Twelve lines in all, nine of them PASS or FAIL lines.
        QCOMPARE(run.lines.size(), 12);
        QStringList checks;
        for (const QString &line : run.lines) {
            if (line.startsWith(QLatin1String("PASS ")) || line.startsWith(QLatin1String("FAIL ")))
                checks.append(line);
        }
        QCOMPARE(checks,
                 (QStringList{QStringLiteral("FAIL lead fired"), QStringLiteral("FAIL panel showing"),
                              QStringLiteral("FAIL snoozed panel cleared"),
                              QStringLiteral("PASS no early re-fire"), QStringLiteral("FAIL snooze re-fired"),
                              QStringLiteral("FAIL snooze consumed"),
                              QStringLiteral("PASS dismissed panel cleared"),
                              QStringLiteral("FAIL dismiss sticks (no re-fire)"),
                              QStringLiteral("FAIL un-dismissed snooze re-fires")}));
        QCOMPARE(run.lines.last(), QStringLiteral("REMINDER_SELFTEST: 7 FAILURE(S)"));
        QCOMPARE(readSettings().value(QStringLiteral("remindersEnabled")), QJsonValue(false));
    }

    void userRecordsComeBackUnchanged_data()
    {
        QTest::addColumn<QJsonValue>("snoozes");
        QTest::addColumn<QJsonValue>("dismissed");
        // An undefined value marks a record that is not written to the settings file at all.
        const QJsonValue absent(QJsonValue::Undefined);
        // An old dismissal that pruning would drop, and a duplicate, must
        // both survive the run untouched.
        const QJsonValue snoozes(QJsonObject{{QStringLiteral("team|4102444800"), 4102444500.375},
                                             {QStringLiteral("a|b|c|1"), -2.5}});
        const QJsonValue dismissed(QJsonArray{QStringLiteral("old|1000"), QStringLiteral("team|4102444800"),
                                              QStringLiteral("team|4102444800")});
        QTest::newRow("both present") << snoozes << dismissed;
        QTest::newRow("snoozes present, dismissals absent") << snoozes << absent;
        QTest::newRow("snoozes absent, dismissals present") << absent << dismissed;
        // Values of the wrong shape: a snooze target that is a string, and dismissals held in an
        // object instead of an array.
        QTest::newRow("unreadable values")
            << QJsonValue(QJsonObject{{QStringLiteral("a|1"), QStringLiteral("later")}})
            << QJsonValue(QJsonObject{{QStringLiteral("x"), 1}});
    }
    void userRecordsComeBackUnchanged()
    {
        QFETCH(QJsonValue, snoozes);
        QFETCH(QJsonValue, dismissed);
        QJsonObject settings{{QStringLiteral("reminderLeadMinutes"), 5}};
        if (!snoozes.isUndefined())
            settings.insert(SnoozesKey, snoozes);
        if (!dismissed.isUndefined())
            settings.insert(DismissedKey, dismissed);
        writeSettings(settings);

        const Run run = runApp();
        QCOMPARE(run.exitCode, 0);
        // value() yields an empty string when there are no lines, where last() would not be
        // usable.
        QCOMPARE(run.lines.value(run.lines.size() - 1), QStringLiteral("REMINDER_SELFTEST: ALL PASS"));
        const QJsonObject after = readSettings();
        // A record absent before must still be absent, and a present one still present.
        QCOMPARE(after.contains(SnoozesKey), !snoozes.isUndefined());
        QCOMPARE(after.contains(DismissedKey), !dismissed.isUndefined());
        // Compared as JSON text, so that even a number's exact value counts.
        QCOMPARE(QJsonDocument(QJsonObject{{QStringLiteral("v"), after.value(SnoozesKey)}}).toJson(),
                 QJsonDocument(QJsonObject{{QStringLiteral("v"), snoozes}}).toJson());
        QCOMPARE(QJsonDocument(QJsonObject{{QStringLiteral("v"), after.value(DismissedKey)}}).toJson(),
                 QJsonDocument(QJsonObject{{QStringLiteral("v"), dismissed}}).toJson());
    }
};

// The test itself needs no GUI; the application runs as a separate process.
QTEST_GUILESS_MAIN(ReminderSelfTestProcessTest)
#include "tst_reminderselftestprocess.moc"
