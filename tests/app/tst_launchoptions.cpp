#include "core/app/AppInfo.h"
#include "core/app/KeyValueStore.h"
#include "core/app/LaunchOptions.h"
#include "core/app/SettingsStore.h"
#include "support/TempUserDirs.h"

#include <QProcess>
#include <QTest>

using namespace Tavlo;
using Mode = LaunchOptions::Mode;

Q_DECLARE_METATYPE(Tavlo::LaunchOptions::Mode)

class TestLaunchOptions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments"); // program path excluded
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QString>("embedPath");   // "-": absent
        QTest::addColumn<QString>("snapshotUrl"); // "-": absent
        QTest::addColumn<QString>("outPath");     // "-": absent

        QTest::newRow("no arguments") << QStringList() << Mode::Interactive << "-"
                                      << "-"
                                      << "-";
        QTest::newRow("reminder test") << QStringList{"--reminder-test"} << Mode::ReminderTest << "-"
                                       << "-"
                                       << "-";
        QTest::newRow("flags are case-sensitive")
            << QStringList{"--Reminder-Test"} << Mode::Interactive << "-"
            << "-"
            << "-";
        QTest::newRow("flags must match whole") << QStringList{"--self-test=1"} << Mode::Interactive << "-"
                                                << "-"
                                                << "-";
        QTest::newRow("reminder test wins over self-test")
            << QStringList{"--self-test", "--reminder-test"} << Mode::ReminderTest << "-"
            << "-"
            << "-";
        QTest::newRow("embed with a path")
            << QStringList{"--embed-credentials", "/tmp/c.plist"} << Mode::EmbedCredentials << "/tmp/c.plist"
            << "-"
            << "-";
        QTest::newRow("embed as the last argument")
            << QStringList{"--embed-credentials"} << Mode::Interactive << "-"
            << "-"
            << "-";
        QTest::newRow("first occurrence counts")
            << QStringList{"--embed-credentials", "a", "--embed-credentials", "b"} << Mode::EmbedCredentials
            << "a"
            << "-"
            << "-";
        QTest::newRow("a value may look like a flag")
            << QStringList{"--embed-credentials", "--self-test"} << Mode::EmbedCredentials << "--self-test"
            << "-"
            << "-";
        QTest::newRow("embed wins over self-test")
            << QStringList{"--self-test", "--embed-credentials", "p"} << Mode::EmbedCredentials << "p"
            << "-"
            << "-";
        QTest::newRow("self-test wins over snapshot")
            << QStringList{"--snapshot", "https://example.com/", "--self-test"} << Mode::SelfTest << "-"
            << "https://example.com/"
            << "-";
        QTest::newRow("snapshot with out")
            << QStringList{"--snapshot", "http://127.0.0.1:8080/p", "--out", "x.png"} << Mode::Snapshot << "-"
            << "http://127.0.0.1:8080/p"
            << "x.png";
        QTest::newRow("snapshot without out")
            << QStringList{"--snapshot", "https://example.com/"} << Mode::Snapshot << "-"
            << "https://example.com/"
            << "-";
        QTest::newRow("snapshot value with a space")
            << QStringList{"--snapshot", "not a url"} << Mode::Interactive << "-"
            << "-"
            << "-";
        QTest::newRow("snapshot as the last argument")
            << QStringList{"--out", "x.png", "--snapshot"} << Mode::Interactive << "-"
            << "-"
            << "x.png";
        QTest::newRow("out as the last argument")
            << QStringList{"--snapshot", "https://example.com/", "--out"} << Mode::Snapshot << "-"
            << "https://example.com/"
            << "-";
    }

    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(Mode, mode);
        QFETCH(QString, embedPath);
        QFETCH(QString, snapshotUrl);
        QFETCH(QString, outPath);

        arguments.prepend(QStringLiteral("/usr/bin/tavlo"));
        const LaunchOptions options = LaunchOptions::parse(arguments);
        QCOMPARE(options.mode(), mode);
        QCOMPARE(options.isDiagnostic(), mode != Mode::Interactive);
        QCOMPARE(options.embedCredentialsPath.value_or(QStringLiteral("-")), embedPath);
        QCOMPARE(options.snapshotUrl ? options.snapshotUrl->toString() : QStringLiteral("-"), snapshotUrl);
        QCOMPARE(options.outPath.value_or(QStringLiteral("-")), outPath);
    }

    // Help, version, and the arguments a run does not use, named so that a
    // mistyped option does not pass unnoticed.
    void informationAndIgnored_data()
    {
        QTest::addColumn<QStringList>("arguments"); // program path excluded
        QTest::addColumn<bool>("help");
        QTest::addColumn<bool>("version");
        QTest::addColumn<QStringList>("ignored");

        const auto unknown = [](const char *option) {
            return QStringLiteral("ignored unknown option \"") + QLatin1String(option) +
                   QStringLiteral("\" (tavlo --help lists the options)");
        };
        QTest::newRow("nothing") << QStringList() << false << false << QStringList();
        QTest::newRow("help") << QStringList{"--help"} << true << false << QStringList();
        QTest::newRow("short help") << QStringList{"-h"} << true << false << QStringList();
        QTest::newRow("version") << QStringList{"--version"} << false << true << QStringList();
        QTest::newRow("help with a mode")
            << QStringList{"--self-test", "--help"} << true << false << QStringList();
        QTest::newRow("a value that looks like help")
            << QStringList{"--embed-credentials", "--help"} << false << false << QStringList();
        QTest::newRow("links and known flags")
            << QStringList{"tavlo://home", "--self-test", "--reminder-test"} << false << false
            << QStringList();
        QTest::newRow("unknown option")
            << QStringList{"--bogus", "tavlo://home"} << false << false << QStringList{unknown("--bogus")};
        QTest::newRow("unknown short option")
            << QStringList{"-x"} << false << false << QStringList{unknown("-x")};
        QTest::newRow("flags are case-sensitive")
            << QStringList{"--Self-Test"} << false << false << QStringList{unknown("--Self-Test")};
        QTest::newRow("flag with a value glued on")
            << QStringList{"--out=x.png"} << false << false << QStringList{unknown("--out=x.png")};
        QTest::newRow("values are not options")
            << QStringList{"--snapshot", "https://example.com/", "--out", "--odd-name.png"} << false << false
            << QStringList();
        QTest::newRow("the web engine's arguments")
            << QStringList{"--webEngineArgs", "--remote-debugging-port=9222"} << false << false
            << QStringList();
        QTest::newRow("embed without a path")
            << QStringList{"--embed-credentials"} << false << false
            << QStringList{"ignored --embed-credentials: it needs a file path after it"};
        QTest::newRow("snapshot without a page")
            << QStringList{"--snapshot"} << false << false
            << QStringList{"ignored --snapshot: it needs a page address after it"};
        QTest::newRow("snapshot of something that is no address")
            << QStringList{"--snapshot", "not a url"} << false << false
            << QStringList{"ignored --snapshot \"not a url\": not a page address"};
        QTest::newRow("out without a path")
            << QStringList{"--snapshot", "https://example.com/", "--out"} << false << false
            << QStringList{"ignored --out: it needs a file path after it"};
        QTest::newRow("several") << QStringList{"--verbose", "--snapshot"} << false << false
                                 << QStringList{unknown("--verbose"),
                                                "ignored --snapshot: it needs a page address after it"};
    }

    void informationAndIgnored()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, help);
        QFETCH(bool, version);
        QFETCH(QStringList, ignored);
        arguments.prepend(QStringLiteral("/usr/bin/tavlo"));
        const LaunchOptions options = LaunchOptions::parse(arguments);
        QCOMPARE(options.help, help);
        QCOMPARE(options.version, version);
        QCOMPARE(options.ignored, ignored);
    }

    // The call commands a desktop's key binding runs: the first one counts,
    // a value or the web engine's arguments are not one, a near miss is named.
    void callCommands_data()
    {
        QTest::addColumn<QStringList>("arguments"); // program path excluded
        QTest::addColumn<QString>("command");       // "-": none
        QTest::addColumn<int>("ignoredCount");
        QTest::newRow("microphone") << QStringList{"--toggle-microphone"}
                                    << QStringLiteral("toggle-microphone") << 0;
        QTest::newRow("camera") << QStringList{"--toggle-camera"} << QStringLiteral("toggle-camera") << 0;
        QTest::newRow("leave") << QStringList{"--leave-call"} << QStringLiteral("leave-call") << 0;
        QTest::newRow("the first counts")
            << QStringList{"--leave-call", "--toggle-camera"} << QStringLiteral("leave-call") << 0;
        QTest::newRow("near miss") << QStringList{"--toggle-mic"} << QStringLiteral("-") << 1;
        QTest::newRow("a value") << QStringList{"--out", "--toggle-camera"} << QStringLiteral("-") << 0;
        QTest::newRow("the web engine's")
            << QStringList{"--webEngineArgs", "--toggle-camera"} << QStringLiteral("-") << 0;
    }

    void callCommands()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, command);
        QFETCH(int, ignoredCount);
        arguments.prepend(QStringLiteral("/usr/bin/tavlo"));
        const LaunchOptions options = LaunchOptions::parse(arguments);
        QCOMPARE(options.callCommand ? QString(callCommandId(*options.callCommand)) : QStringLiteral("-"),
                 command);
        QCOMPARE(options.ignored.size(), ignoredCount);
        QVERIFY(!options.isDiagnostic());
    }

    // "--help" and "--version" answer and end the run, also where there is
    // no display at all.
    void informationRequests_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("output");
        QTest::newRow("help") << "--help" << Tavlo::helpText();
        QTest::newRow("short help") << "-h" << Tavlo::helpText();
        QTest::newRow("version") << "--version" << QStringLiteral("Tavlo ") + AppInfo::version() + u'\n';
    }

    void informationRequests()
    {
        QFETCH(QString, argument);
        QFETCH(QString, output);
        if (argument != QLatin1String("--version")) {
            for (const char *flag : {"--reminder-test", "--self-test", "--snapshot", "--out",
                                     "--embed-credentials", "--version", "tavlo://join/"})
                QVERIFY2(output.contains(QLatin1String(flag)), flag);
        }
        Test::TempUserDirs dirs;
        QProcessEnvironment env = dirs.processEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(TAVLO_BINARY), {argument});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(QString::fromLocal8Bit(process.readAllStandardOutput()), output);
        QCOMPARE(process.readAllStandardError(), QByteArray());
    }

    // A run with arguments it does not use says so on standard error, one
    // line each, and goes on.
    void ignoredArgumentsAreNamed()
    {
        Test::TempUserDirs dirs;
        QProcessEnvironment env = dirs.processEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(
            QStringLiteral(TAVLO_BINARY),
            {QStringLiteral("--reminder-test"), QStringLiteral("--bogus"), QStringLiteral("--snapshot")});
        QVERIFY(process.waitForFinished(120000));
        QCOMPARE(process.exitCode(), 0);
        QVERIFY(process.readAllStandardOutput().contains("REMINDER_SELFTEST: ALL PASS"));
        QStringList notes;
        const QStringList errors = QString::fromLocal8Bit(process.readAllStandardError()).split(u'\n');
        for (const QString &line : errors) {
            if (line.startsWith(QLatin1String("tavlo: ")))
                notes << line;
        }
        QCOMPARE(notes,
                 (QStringList{"tavlo: ignored unknown option \"--bogus\" (tavlo --help lists the options)",
                              "tavlo: ignored --snapshot: it needs a page address after it"}));
    }

    // A normal start prints Tavlo's own lines; the web engine's description
    // of its set-up only when asked for.
    void normalStartKeepsTheEngineQuiet_data()
    {
        QTest::addColumn<QString>("rules");
        QTest::addColumn<bool>("described");
        QTest::newRow("default") << "" << false;
        // Qt 6.4 describes at info level, Qt 6.8 at debug level.
        QTest::newRow("asked for") << "qt.webenginecontext=true" << true;
    }

    void normalStartKeepsTheEngineQuiet()
    {
        QFETCH(QString, rules);
        QFETCH(bool, described);
        Test::TempUserDirs dirs;
        {
            // Past the welcome walkthrough, which loads no page.
            KeyValueStore store(dirs.settingsFile());
            SettingsStore(store).setOnboardingCompleted(true);
        }
        QProcessEnvironment env = dirs.processEnvironment();
        if (env.value(QStringLiteral("DISPLAY")).isEmpty())
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        // No name resolves: the start page fails at once and nothing leaves
        // the machine.
        env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"),
                   QStringLiteral("--disable-gpu --host-resolver-rules=\"MAP * ~NOTFOUND\""));
        if (rules.isEmpty())
            env.remove(QStringLiteral("QT_LOGGING_RULES"));
        else
            env.insert(QStringLiteral("QT_LOGGING_RULES"), rules);

        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(TAVLO_BINARY), {});
        QVERIFY(process.waitForStarted());
        QByteArray errors;
        // The first failed load comes after the engine has started.
        QTRY_VERIFY_WITH_TIMEOUT(
            (errors += process.readAllStandardError()).contains("[Tavlo] navigation failed"), 60000);
        process.terminate();
        if (!process.waitForFinished(10000))
            process.kill();
        errors += process.readAllStandardError();
        QCOMPARE(errors.contains("qt.webenginecontext"), described);
        QCOMPARE(errors.contains("Init Parameters"), described);
    }

    void programPathIsNeverAValue()
    {
        // The program path is part of the list; a flag after it still needs its own value.
        const LaunchOptions options = LaunchOptions::parse({QStringLiteral("--out")});
        QVERIFY(!options.outPath);
    }

    void urlArguments()
    {
        const QStringList arguments{QStringLiteral("/usr/bin/tavlo"),
                                    QStringLiteral("tavlo://join/abc-defg-hij"),
                                    QStringLiteral("--out"),
                                    QStringLiteral("/tmp/file.png"),
                                    QStringLiteral("https://meet.google.com/abc-defg-hij"),
                                    QStringLiteral("file:///etc/passwd"),
                                    QStringLiteral("not a url")};
        const QList<QUrl> urls = Tavlo::urlArguments(arguments);
        QCOMPARE(urls, QList<QUrl>({QUrl(QStringLiteral("tavlo://join/abc-defg-hij")),
                                    QUrl(QStringLiteral("https://meet.google.com/abc-defg-hij"))}));
    }
};

QTEST_GUILESS_MAIN(TestLaunchOptions)
#include "tst_launchoptions.moc"
