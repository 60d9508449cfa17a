#include "core/app/LaunchOptions.h"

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
