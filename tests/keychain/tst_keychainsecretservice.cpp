// The store on the real Secret Service: gnome-keyring, unlocked for the test
// session by scripts/test-session.sh. Every run uses a service name of its
// own, so it never meets the user's items or another test's, and removes
// what it wrote.
#include "KeychainTestHelpers.h"

#include "core/app/Log.h"
#include "core/keychain/KeychainQueue.h"
#include "core/keychain/KeychainStore.h"
#include "core/keychain/QtKeychainBackend.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QUuid>

#include <cstdio>

using namespace Tavlo;
using namespace Tavlo::Test;

namespace {

// One entry per item secret-tool lists; secret stays empty until a "secret = " line for that item
// follows.
struct KeyringItem
{
    QString secret;
};

// What secret-tool finds in the keyring for the service and account.
QList<KeyringItem> keyringItems(const QString &service, const QString &account)
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("server"), service,
                QStringLiteral("user"), account});
    // A hang past 20 s or a crash gives one sentinel item, so a test expecting zero items, or
    // comparing the secret, fails instead of passing on no output.
    if (!tool.waitForFinished(20000) || tool.exitStatus() != QProcess::NormalExit)
        return {KeyringItem{QStringLiteral("<secret-tool failed>")}};
    QList<KeyringItem> items;
    const QList<QByteArray> lines = tool.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        // Each item's block starts with a line beginning "[/"; a "secret = " line sets the secret
        // of the latest item, and mid(9) drops those 9 characters, e.g. "secret = abc" gives
        // "abc". A secret line before any header is ignored.
        if (line.startsWith("[/"))
            items.append(KeyringItem{});
        else if (line.startsWith("secret = ") && !items.isEmpty())
            items.last().secret = QString::fromUtf8(line.mid(9));
    }
    return items;
}

bool drain()
{
    // set and remove return before their keychain call runs, so tests wait here, up to 60 s, for
    // the shared queue to empty before looking into the keyring with secret-tool.
    return KeychainQueue::shared().waitForIdle(QDeadlineTimer(60000));
}

// Run as a child with no reachable session bus: the store must answer
// nothing, log the failures, and return to its caller at once.
int runWithoutSecretService()
{
    KeychainStore store(QStringLiteral("tavlo-test-nodaemon"));
    QObject context;
    // Arguments are value then account; the value is a marker the parent searches stderr for, to
    // prove it never reaches the log.
    store.set(QStringLiteral("never-logged-secret"), QStringLiteral("acct"));
    bool answered = false;
    const auto value = getAndWait(store, QStringLiteral("other"), &context, &answered, 60000);
    const auto found = existsAndWait(store, QStringLiteral("acct"), &context, 60000);
    // This line is the only result the parent reads, and it compares the whole line. EXISTS prints
    // "none" when no answer came, and CACHED shows whether the set value stayed in the cache
    // although its write failed.
    std::printf("ANSWERED=%d VALUE=%s EXISTS=%s CACHED=%d\n", int(answered), value ? "some" : "none",
                found ? (*found ? "true" : "false") : "none", int(store.isCached(QStringLiteral("acct"))));
    std::fflush(stdout);
    return 0;
}

// Swallows every call without ever answering: a Secret Service that hangs.
class SilentObject final : public QDBusVirtualObject
{
public:
    QString introspect(const QString &) const override { return {}; }
    // Returning true marks each message as handled without sending any reply, so every caller
    // waits until its own call limit passes.
    bool handleMessage(const QDBusMessage &, const QDBusConnection &) override { return true; }
};

// Run as a child in a session bus of its own, where it owns the Secret
// Service's name and never answers: each keychain call must give up after
// the call limit, so later calls and answers still come.
int runWithSilentSecretService()
{
    SilentObject silent;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // An object at "/" with SubPath receives calls to every object path, and owning
    // org.freedesktop.secrets makes this process the Secret Service on the private bus it runs in.
    if (!bus.registerVirtualObject(QStringLiteral("/"), &silent, QDBusConnection::SubPath) ||
        !bus.registerService(QStringLiteral("org.freedesktop.secrets"))) {
        std::printf("SETUP FAILED\n");
        return 1;
    }
    // A 300 ms call limit keeps the run short; the 30 s wait below is far above it.
    KeychainStore store(std::make_shared<QtKeychainBackend>(QStringLiteral("tavlo-test-silent"),
                                                            std::chrono::milliseconds(300)));
    QObject context;
    QElapsedTimer clock;
    clock.start();
    store.set(QStringLiteral("never-logged-secret"), QStringLiteral("acct"));
    // 200 ms is under the 300 ms limit, so returning this fast shows the write was queued rather
    // than run on this thread.
    const bool setReturnedAtOnce = clock.elapsed() < 200;
    bool answered = false;
    // This read is queued behind the write, so an answer within 30 s shows the write gave up at
    // its limit instead of blocking the queue.
    const auto value = getAndWait(store, QStringLiteral("other"), &context, &answered, 30000);
    std::printf("QUICK=%d ANSWERED=%d VALUE=%s\n", int(setReturnedAtOnce), int(answered),
                value ? "some" : "none");
    std::fflush(stdout);
    return 0;
}

} // namespace

class TestKeychainSecretService : public QObject
{
    Q_OBJECT

private:
    QString m_service;
    // Every account handed out by account() is listed here so cleanup can delete it from the
    // keyring after each test function.
    QStringList m_accounts;

    QString account(const QString &name)
    {
        m_accounts.append(name);
        return name;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("needs a D-Bus session with a Secret Service (run through scripts/test.sh)");
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("secret-tool")).isEmpty(),
                 "secret-tool (libsecret-tools) is needed to look into the keyring");
        // A fresh UUID per run keeps this run's items apart from any other items in the keyring.
        m_service = QStringLiteral("tavlo-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    }

    void cleanup()
    {
        // The test's own stores are gone by now, so a new store on the same service queues the
        // removals. Because the queue runs calls in submission order, the drain also finishes any
        // write the test left behind before secret-tool checks that nothing remains.
        KeychainStore store(m_service);
        for (const QString &name : std::as_const(m_accounts))
            store.remove(name);
        QVERIFY(drain());
        for (const QString &name : std::as_const(m_accounts))
            QCOMPARE(keyringItems(m_service, name).size(), 0);
        m_accounts.clear();
    }

    void valueWrittenIsInTheKeyringAndReadBackByAFreshStore_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("token") << QStringLiteral("1//0gTokenValue-_.abc");
        // Checks that non-ASCII text survives the trip through the keyring and secret-tool's
        // output unchanged.
        QTest::newRow("non-ASCII") << QStringLiteral("pässwörd ✓ 秘密");
    }

    void valueWrittenIsInTheKeyringAndReadBackByAFreshStore()
    {
        QFETCH(QString, value);
        const QString acct = account(QString::fromLatin1(KeychainStore::RefreshTokenAccount));
        {
            KeychainStore writer(m_service);
            writer.set(value, acct);
            QVERIFY(drain());
        }
        const QList<KeyringItem> items = keyringItems(m_service, acct);
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first().secret, value);

        KeychainStore reader(m_service);
        QVERIFY(!reader.isCached(acct));
        bool answered = false;
        QCOMPARE(getAndWait(reader, acct, this, &answered, 60000), std::optional<QString>(value));
        QVERIFY(answered);
        QVERIFY(reader.isCached(acct));
        // exists asks the keychain itself, so this confirms the item a second way.
        QCOMPARE(existsAndWait(reader, acct, this, 60000), std::optional<bool>(true));
    }

    void setThenGetIsAnsweredWithoutWaitingForTheKeyring()
    {
        const QString acct = account(QStringLiteral("fresh"));
        KeychainStore store(m_service);
        store.set(QStringLiteral("v"), acct);
        // Answered from the cache: no keychain round trip needed.
        auto pending = startGet(store, acct, this);
        QTRY_VERIFY(pending->done);
        QCOMPARE(pending->value, std::optional<QString>("v"));
        QVERIFY(drain());
    }

    void replacingAnItemKeepsOneItem()
    {
        const QString acct = account(QString::fromLatin1(KeychainStore::ClientSecretAccount));
        KeychainStore store(m_service);
        // A drain after each set makes both writes reach the keyring, so the check shows the
        // second replaced the first instead of adding an item.
        store.set(QStringLiteral("first"), acct);
        QVERIFY(drain());
        store.set(QStringLiteral("second"), acct);
        QVERIFY(drain());
        const QList<KeyringItem> items = keyringItems(m_service, acct);
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first().secret, QStringLiteral("second"));
    }

    void removeThenGetReadsTheKeyringAndFindsNothing()
    {
        const QString acct = account(QStringLiteral("removed"));
        KeychainStore store(m_service);
        store.set(QStringLiteral("gone soon"), acct);
        // No drain between set and remove: remove clears the cache, so the get reads the keyring,
        // and that read is queued after the removal, so it finds nothing.
        store.remove(acct);
        bool answered = false;
        QCOMPARE(getAndWait(store, acct, this, &answered, 60000), std::nullopt);
        QVERIFY(answered);
        QCOMPARE(keyringItems(m_service, acct).size(), 0);
        QCOMPARE(existsAndWait(store, acct, this, 60000), std::optional<bool>(false));
    }

    void missIsNotCached()
    {
        const QString acct = account(QStringLiteral("absent"));
        KeychainStore store(m_service);
        bool answered = false;
        QCOMPARE(getAndWait(store, acct, this, &answered, 60000), std::nullopt);
        QVERIFY(answered);
        // A miss leaves the cache empty, which is why the later get below reads the keyring again
        // and sees the value another store wrote.
        QVERIFY(!store.isCached(acct));

        // Written behind the store's back: the next get must see it.
        KeychainStore other(m_service);
        other.set(QStringLiteral("appeared"), acct);
        QVERIFY(drain());
        QCOMPARE(getAndWait(store, acct, this, &answered, 60000), std::optional<QString>("appeared"));
        QVERIFY(store.isCached(acct));
    }

    void isCachedThroughTheLifeOfAnAccount()
    {
        const QString acct = account(QStringLiteral("life"));
        KeychainStore store(m_service);
        QVERIFY(!store.isCached(acct));
        store.set(QStringLiteral("v"), acct);
        QVERIFY(store.isCached(acct));
        QVERIFY(drain());

        // A second store on the same service starts with an empty cache and learns the value only
        // through a keychain read.
        KeychainStore restarted(m_service);
        QVERIFY(!restarted.isCached(acct));
        QCOMPARE(getAndWait(restarted, acct, this, nullptr, 60000), std::optional<QString>("v"));
        QVERIFY(restarted.isCached(acct));
        // remove drops the cached value at once, before the queued removal has run.
        restarted.remove(acct);
        QVERIFY(!restarted.isCached(acct));
        QVERIFY(drain());
    }

    void servicesDoNotSeeEachOthersItems()
    {
        const QString acct = account(QStringLiteral("shared-name"));
        KeychainStore mine(m_service);
        mine.set(QStringLiteral("mine"), acct);
        QVERIFY(drain());
        // Same account name under another service name: the lookup finds nothing, because items
        // are told apart by service as well as account.
        KeychainStore other(m_service + QStringLiteral("-other"));
        QCOMPARE(getAndWait(other, acct, this, nullptr, 60000), std::nullopt);
    }

    void withoutASecretServiceCallsFailQuietly()
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // This variable makes main run runWithoutSecretService instead of the tests.
        env.insert(QStringLiteral("TAVLO_KEYCHAIN_TEST_NO_DAEMON"), QStringLiteral("1"));
        // A socket path that does not exist, so the child cannot reach any session bus.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=/nonexistent/tavlo-bus"));
        env.remove(QStringLiteral("DISPLAY")); // no autolaunched bus either
        child.setProcessEnvironment(env);
        // Starts this same test binary as the child.
        child.start(QCoreApplication::applicationFilePath(), {});
        // 120 s leaves room for the child's two 60 s waits.
        QVERIFY(child.waitForFinished(120000));
        const QByteArray out = child.readAllStandardOutput();
        const QByteArray err = child.readAllStandardError();
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        // The get answers with nothing, exists answers false, and the value set stays cached
        // although its write failed.
        QCOMPARE(out.trimmed(), QByteArray("ANSWERED=1 VALUE=none EXISTS=false CACHED=1"));
        QVERIFY2(err.contains("[Tavlo] keychain"), err.constData());
        QVERIFY2(!err.contains("never-logged-secret"), "a secret reached the log");
    }

    void secretServiceThatNeverAnswersCostsOnlyTheCallLimit()
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TAVLO_KEYCHAIN_TEST_SILENT_DAEMON"), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        // dbus-run-session gives the child a session bus of its own, so claiming the Secret
        // Service name there never touches the bus the other tests use.
        child.start(QStringLiteral("dbus-run-session"),
                    {QStringLiteral("--"), QCoreApplication::applicationFilePath()});
        QVERIFY(child.waitForFinished(120000));
        const QByteArray out = child.readAllStandardOutput();
        const QByteArray err = child.readAllStandardError();
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(out.trimmed(), QByteArray("QUICK=1 ANSWERED=1 VALUE=none"));
        // Both the write and the later read must report hitting the limit, showing that each call
        // gives up on its own.
        QVERIFY2(err.contains("[Tavlo] keychain write for \"acct\" got no answer within"), err.constData());
        QVERIFY2(err.contains("[Tavlo] keychain read for \"other\" got no answer within"), err.constData());
        QVERIFY2(!err.contains("never-logged-secret"), "a secret reached the log");
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Child modes, chosen by the parent through the environment; the log handler is installed
    // first because the parent checks stderr for lines starting "[Tavlo] keychain".
    if (qEnvironmentVariableIsSet("TAVLO_KEYCHAIN_TEST_NO_DAEMON")) {
        Tavlo::installLogHandler();
        return runWithoutSecretService();
    }
    if (qEnvironmentVariableIsSet("TAVLO_KEYCHAIN_TEST_SILENT_DAEMON")) {
        Tavlo::installLogHandler();
        return runWithSilentSecretService();
    }
    // With neither variable set, the binary runs the normal test functions.
    TestKeychainSecretService test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_keychainsecretservice.moc"
