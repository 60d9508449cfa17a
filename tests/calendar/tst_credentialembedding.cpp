/*
 * Tests CredentialEmbedding, which reads the Google client ID and client secret and writes both
 * into a property-list file. It reports once through finished(message, status). The first three
 * tests drive it in this process with a test keychain and temporary user folders: a successful
 * write over an existing file, a write into a missing folder that ends through the time-out with
 * status 5, and a secret copied into the keychain from the credentials resource just before start.
 * launchMode runs the real binary with --embed-credentials as a child process and checks its exit
 * code, its single output line, and that neither value appears in its output.
 */
#include "CalendarTestSupport.h"

#include "core/app/CredentialsResource.h"
#include "core/app/KeyValueStore.h"
#include "core/app/SettingsStore.h"
#include "core/calendar/GoogleCalendarService.h"
#include "core/diagnostics/CredentialEmbedding.h"
#include "support/TempUserDirs.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

using namespace Tavlo;
using namespace std::chrono_literals;

namespace {
// These lengths are what the reports show as idLen=20 and secretLen=10.
const QString ClientID = QStringLiteral("0123456789abcdefghij"); // 20 characters
const QString Secret = QStringLiteral("s3cr3t-XYZ");             // 10 characters
// This is the keychain account the secret is stored under. Each test that puts it there clears it
// again at the end.
const QString SecretAccount = QString::fromLatin1(GoogleCalendarService::ClientSecretAccount);
} // namespace

class CredentialEmbeddingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writesBothValuesAndReportsLengths();
    void writeFailureEndsThroughTheTimeout();
    void readsTheSecretSeededAtStartUp();
    void launchMode_data();
    void launchMode();
};

void CredentialEmbeddingTest::writesBothValuesAndReportsLengths()
{
    Test::TempUserDirs dirs;
    auto keychain = Test::makeTestKeychain();
    // The secret goes straight into the keychain; the client ID comes from the settings file on
    // the next lines.
    keychain->set(Secret, SecretAccount);
    KeyValueStore defaults(dirs.settingsFile());
    defaults.setValue(QStringLiteral("googleClientID"), ClientID);
    SettingsStore settings(defaults);

    // An existing file is replaced.
    const QString destination = dirs.root() + QStringLiteral("/out/GoogleCredentials.plist");
    QVERIFY(QDir().mkpath(QFileInfo(destination).path()));
    // Writing an "OLD" entry first lets the later comparison of the whole dictionary show that the
    // file was replaced, not merged.
    QVERIFY(PropertyList::writeStringDictionary(destination, {{QStringLiteral("OLD"), QStringLiteral("x")}}));

    // With a 300 ms time-out, the success report must come before the time-out fires.
    CredentialEmbedding embedding(*keychain, settings, destination, 300ms);
    QSignalSpy finished(&embedding, &CredentialEmbedding::finished);
    embedding.start();
    QTRY_COMPARE(finished.count(), 1);
    // The report gives only the two lengths and the destination path, never the values.
    QCOMPARE(finished[0][0].toString(), QStringLiteral("EMBEDDED idLen=20 secretLen=10 dest=") + destination);
    QCOMPARE(finished[0][1].toInt(), 0);

    const auto written = PropertyList::readStringDictionary(destination);
    QVERIFY(written);
    QCOMPARE(*written,
             (QMap<QString, QString>{{"GOOGLE_CLIENT_ID", ClientID}, {"GOOGLE_CLIENT_SECRET", Secret}}));
    // It holds a secret: readable by its owner only.
    QCOMPARE(QFileInfo(destination).permissions() & (QFile::ReadGroup | QFile::ReadOther),
             QFile::Permissions());

    // The time-out that follows does not report a second time.
    QTest::qWait(500);
    QCOMPARE(finished.count(), 1);
    // This removes the secret so that later tests do not find it in the keychain.
    Test::clearKeychain(*keychain, {SecretAccount});
}

void CredentialEmbeddingTest::writeFailureEndsThroughTheTimeout()
{
    Test::TempUserDirs dirs;
    auto keychain = Test::makeTestKeychain();
    KeyValueStore defaults(dirs.settingsFile());
    SettingsStore settings(defaults);

    // Nothing creates the missing folders, so the write cannot succeed.
    const QString destination = dirs.root() + QStringLiteral("/no/such/folder/GoogleCredentials.plist");
    CredentialEmbedding embedding(*keychain, settings, destination, 200ms);
    QSignalSpy finished(&embedding, &CredentialEmbedding::finished);
    embedding.start();
    QTRY_COMPARE(finished.count(), 1);
    // The failed write produces no report of its own; the only report is the time-out message, and
    // it comes with status 5.
    QCOMPARE(finished[0][0].toString(),
             QStringLiteral("EMBED_TIMEOUT (keychain read still pending — check for a trust prompt)"));
    QCOMPARE(finished[0][1].toInt(), 5);
    // The missing folders are not created along the way.
    QVERIFY(!QFileInfo::exists(destination));
}

void CredentialEmbeddingTest::readsTheSecretSeededAtStartUp()
{
    Test::TempUserDirs dirs;
    // The credentials resource in the data folder supplies both the client ID and the secret.
    QVERIFY(
        Test::writeCredentialsResource(dirs.dataHome(), {{QStringLiteral("GOOGLE_CLIENT_ID"), ClientID},
                                                         {QStringLiteral("GOOGLE_CLIENT_SECRET"), Secret}}));
    auto keychain = Test::makeTestKeychain();
    KeyValueStore defaults(dirs.settingsFile());
    SettingsStore settings(defaults);

    // Start-up queues the copy into the keychain; the mode starts right away
    // and must still see the copied secret.
    GoogleCalendarService::storeResourceClientSecret(*keychain);
    const QString destination = dirs.root() + QStringLiteral("/creds.plist");
    // QTRY_COMPARE gives up after five seconds, so with a 10 s time-out the one report can only be
    // the success.
    CredentialEmbedding embedding(*keychain, settings, destination, 10s);
    QSignalSpy finished(&embedding, &CredentialEmbedding::finished);
    embedding.start();
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished[0][0].toString(), QStringLiteral("EMBEDDED idLen=20 secretLen=10 dest=") + destination);
    QCOMPARE(finished[0][1].toInt(), 0);
    Test::clearKeychain(*keychain, {SecretAccount});
}

void CredentialEmbeddingTest::launchMode_data()
{
    QTest::addColumn<bool>("withSecret");
    QTest::addColumn<int>("status");

    // Without a secret the run still writes the ID, but the report shows secretLen=0 and the
    // program exits with 4.
    QTest::newRow("client ID and secret") << true << 0;
    QTest::newRow("no secret") << false << 4;
}

void CredentialEmbeddingTest::launchMode()
{
    QFETCH(bool, withSecret);
    QFETCH(int, status);

    // The run reads and seeds the session's real keychain items; do that only
    // in the throw-away session that the test scripts set up.
    if (!QDir::homePath().startsWith(QDir::tempPath()))
        QSKIP("runs only inside scripts/test-session.sh (throw-away home and keyring)");

    // Start from a keychain without a client secret.
    KeychainStore sessionKeychain;
    // Starting without a secret shows that any secret found afterwards was copied from the
    // resource.
    Test::clearKeychain(sessionKeychain, {SecretAccount});

    Test::TempUserDirs dirs;
    QMap<QString, QString> resource{{QStringLiteral("GOOGLE_CLIENT_ID"), ClientID}};
    if (withSecret)
        resource.insert(QStringLiteral("GOOGLE_CLIENT_SECRET"), Secret);
    // Start-up copies the resource's secret into the keychain; the mode then
    // reads it back from there.
    QVERIFY(Test::writeCredentialsResource(dirs.dataHome(), resource));

    // The file name contains a space and is passed as a single argument.
    const QString destination = dirs.root() + QStringLiteral("/embedded/Creds file.plist");
    QVERIFY(QDir().mkpath(QFileInfo(destination).path()));

    QProcessEnvironment env = dirs.processEnvironment();
    // With no X11 or Wayland display available, the child process is started with the offscreen
    // platform.
    if (!env.contains(QStringLiteral("DISPLAY")) && !env.contains(QStringLiteral("WAYLAND_DISPLAY")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));

    QProcess tavlo;
    tavlo.setProcessEnvironment(env);
    tavlo.start(QStringLiteral(TAVLO_BINARY), {QStringLiteral("--embed-credentials"), destination});
    QVERIFY(tavlo.waitForStarted());
    // The run gets up to 60 seconds.
    QVERIFY(tavlo.waitForFinished(60000));
    const QByteArray out = tavlo.readAllStandardOutput();
    const QByteArray err = tavlo.readAllStandardError();

    QCOMPARE(tavlo.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tavlo.exitCode(), status);
    const QString expected =
        QStringLiteral("EMBEDDED idLen=20 secretLen=%1 dest=").arg(withSecret ? 10 : 0) + destination + u'\n';
    QCOMPARE(QString::fromUtf8(out), expected);
    // The values themselves never appear.
    QVERIFY(!out.contains(Secret.toUtf8()) && !err.contains(Secret.toUtf8()));
    QVERIFY(!out.contains(ClientID.toUtf8()) && !err.contains(ClientID.toUtf8()));

    const auto written = PropertyList::readStringDictionary(destination);
    QVERIFY(written);
    QMap<QString, QString> expectedFile{{QStringLiteral("GOOGLE_CLIENT_ID"), ClientID}};
    if (withSecret)
        expectedFile.insert(QStringLiteral("GOOGLE_CLIENT_SECRET"), Secret);
    QCOMPARE(*written, expectedFile);

    // The secret the run copied into the session keychain is removed again.
    Test::clearKeychain(sessionKeychain, {SecretAccount});
}

QTEST_GUILESS_MAIN(CredentialEmbeddingTest)
#include "tst_credentialembedding.moc"
