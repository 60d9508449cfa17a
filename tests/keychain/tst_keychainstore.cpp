// The store's contract (cache rules, order of keychain calls, threads) over a
// backend in memory that can hold calls back.
#include "KeychainTestHelpers.h"
#include "MemorySecretBackend.h"

#include "core/app/AppInfo.h"
#include "core/keychain/KeychainQueue.h"
#include "core/keychain/KeychainStore.h"

#include <QTest>

using namespace Tavlo;
using namespace Tavlo::Test;

// init gives each test function a new in-memory backend and store, so calls, items and cache never
// carry over between tests.
class TestKeychainStore : public QObject
{
    Q_OBJECT

private:
    std::shared_ptr<MemorySecretBackend> m_backend;
    std::unique_ptr<KeychainStore> m_store;

    bool drain() { return KeychainQueue::shared().waitForIdle(QDeadlineTimer(10000)); }

private Q_SLOTS:
    void init()
    {
        m_backend = std::make_shared<MemorySecretBackend>();
        m_store = std::make_unique<KeychainStore>(m_backend);
    }

    void cleanup()
    {
        // A test that left the backend held would keep the queue blocked and make the drain time
        // out, so permits are released first.
        m_backend->release();
        QVERIFY(drain());
        m_store.reset();
        m_backend.reset();
    }

    void setThenGetIsAnsweredFromTheCacheBeforeTheWriteRuns()
    {
        // With hold on, the first queued call blocks inside the backend and everything after it
        // waits in the queue.
        m_backend->hold();
        m_store->set(QStringLiteral("token-1"), QStringLiteral("acct"));

        bool answered = false;
        const auto value = getAndWait(*m_store, QStringLiteral("acct"), this, &answered);
        QVERIFY(answered);
        QCOMPARE(value, std::optional<QString>(QStringLiteral("token-1")));
        // The write is still waiting in the queue and no read was made.
        QVERIFY(!m_backend->raw(QStringLiteral("acct")));
        QCOMPARE(m_backend->callCount(QStringLiteral("read acct")), 0);

        m_backend->release();
        QVERIFY(drain());
        QCOMPARE(m_backend->raw(QStringLiteral("acct")), std::optional<QByteArray>("token-1"));
    }

    void removeThenGetReadsTheKeychainAndFindsNothing()
    {
        // putRaw stores directly in the backend, so the store's first get has to read it there and
        // then caches it.
        m_backend->putRaw(QStringLiteral("acct"), "stored");
        QCOMPARE(getAndWait(*m_store, QStringLiteral("acct"), this), std::optional<QString>("stored"));
        QVERIFY(m_store->isCached(QStringLiteral("acct")));

        m_store->remove(QStringLiteral("acct"));
        QVERIFY(!m_store->isCached(QStringLiteral("acct")));
        bool answered = false;
        QCOMPARE(getAndWait(*m_store, QStringLiteral("acct"), this, &answered), std::nullopt);
        QVERIFY(answered);
        // The second read comes after the removal, which shows the get after remove went back to
        // the keychain and was queued behind the removal.
        QCOMPARE(m_backend->calls(), QStringList({QStringLiteral("read acct"), QStringLiteral("remove acct"),
                                                  QStringLiteral("read acct")}));
        QVERIFY(!m_backend->raw(QStringLiteral("acct")));
    }

    void unsuccessfulReadsAreNotCached_data()
    {
        QTest::addColumn<bool>("failing");
        QTest::addColumn<QByteArray>("stored"); // empty: no item
        QTest::newRow("no item") << false << QByteArray();
        QTest::newRow("keychain error") << true << QByteArray("value");
        // The explicit length 7 keeps all three high bytes plus " bad" (3 + 4 characters).
        QTest::newRow("not UTF-8") << false << QByteArray("\xff\xfe\x80 bad", 7);
    }

    void unsuccessfulReadsAreNotCached()
    {
        QFETCH(bool, failing);
        QFETCH(QByteArray, stored);
        // An empty stored value means no item is put in at all, as in the "no item" row.
        if (!stored.isEmpty())
            m_backend->putRaw(QStringLiteral("acct"), stored);
        m_backend->setFailing(failing);

        // The read count equals the attempt number, so the second get also went to the keychain
        // instead of reusing an earlier miss.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            bool answered = false;
            QCOMPARE(getAndWait(*m_store, QStringLiteral("acct"), this, &answered), std::nullopt);
            QVERIFY(answered);
            QVERIFY(!m_store->isCached(QStringLiteral("acct")));
            // Every get goes back to the keychain.
            QCOMPARE(m_backend->callCount(QStringLiteral("read acct")), attempt);
        }
    }

    void emptyValueIsAValue()
    {
        m_backend->putRaw(QStringLiteral("acct"), QByteArray(""));
        // An empty byte string is a found item: it is answered as an empty QString and cached,
        // unlike a miss.
        QCOMPARE(getAndWait(*m_store, QStringLiteral("acct"), this), std::optional<QString>(QString()));
        QVERIFY(m_store->isCached(QStringLiteral("acct")));
    }

    void isCachedThroughTheLifeOfAnAccount()
    {
        const QString account = QStringLiteral("acct");
        QVERIFY(!m_store->isCached(account));
        QVERIFY(!m_store->isCached(QString::fromLatin1(KeychainStore::RefreshTokenAccount)));

        m_store->set(QStringLiteral("v1"), account);
        QVERIFY(m_store->isCached(account));
        m_store->remove(account);
        QVERIFY(!m_store->isCached(account));

        // A new store knows nothing until it reads the item.
        m_store->set(QStringLiteral("v2"), account);
        // The write of v2 must reach the backend before the fresh store reads it there.
        QVERIFY(drain());
        KeychainStore fresh(m_backend);
        QVERIFY(!fresh.isCached(account));
        QCOMPARE(getAndWait(fresh, account, this), std::optional<QString>("v2"));
        QVERIFY(fresh.isCached(account));
        fresh.remove(account);
        QVERIFY(!fresh.isCached(account));
    }

    void failedWriteKeepsTheNewValueInTheCache()
    {
        m_backend->setFailing(true);
        m_store->set(QStringLiteral("kept"), QStringLiteral("acct"));
        QVERIFY(drain());
        QCOMPARE(getAndWait(*m_store, QStringLiteral("acct"), this), std::optional<QString>("kept"));
        // No read was made: after the failed write the cache still holds the value and answers
        // from it.
        QCOMPARE(m_backend->callCount(QStringLiteral("read acct")), 0);
    }

    // A read queued before a set or remove of the same account finds the
    // value as it was; it must not put that stale value back in the cache.
    void readQueuedBeforeAChangeDoesNotOverwriteIt_data()
    {
        QTest::addColumn<bool>("changeIsRemove");
        QTest::newRow("set") << false;
        QTest::newRow("remove") << true;
    }

    void readQueuedBeforeAChangeDoesNotOverwriteIt()
    {
        QFETCH(bool, changeIsRemove);
        const QString account = QStringLiteral("acct");
        m_backend->putRaw(account, "old");
        m_backend->hold();
        // With the backend held, this get queues a read that will see "old"; the set or remove
        // below then changes the cache before that read runs.
        auto early = startGet(*m_store, account, this);
        if (changeIsRemove)
            m_store->remove(account);
        else
            m_store->set(QStringLiteral("new"), account);
        m_backend->release();
        QTRY_VERIFY(early->done);
        QCOMPARE(early->value, std::optional<QString>("old"));
        QVERIFY(drain());

        // After remove the cache stays empty; after set it keeps "new" instead of the "old" the
        // early read returned.
        QCOMPARE(m_store->isCached(account), !changeIsRemove);
        const auto now = getAndWait(*m_store, account, this);
        // In the remove case this get reads the backend, where the removal has already run.
        QCOMPARE(now, changeIsRemove ? std::nullopt : std::optional<QString>("new"));
    }

    void keychainCallsRunInSubmissionOrderOnOneOtherThread()
    {
        m_backend->hold();
        m_store->set(QStringLiteral("1"), QStringLiteral("a"));
        m_store->remove(QStringLiteral("b"));
        auto getB = startGet(*m_store, QStringLiteral("b"), this);
        m_store->set(QStringLiteral("2"), QStringLiteral("a"));
        std::optional<bool> existsA;
        // existsA is captured by reference; the QTRY_VERIFY below waits for it before this
        // function returns.
        m_store->exists(QStringLiteral("a"), this, [&](bool found) { existsA = found; });
        m_backend->release();
        QVERIFY(drain());
        QTRY_VERIFY(getB->done && existsA.has_value());

        // The exists on "a" reads after the second write of "a", so it is answered true.
        QCOMPARE(m_backend->calls(), QStringList({"write a", "remove b", "read b", "write a", "read a"}));
        QVERIFY(*existsA);
        const QList<QThread *> threads = m_backend->callThreads();
        // Every keychain call ran on one thread, not the test's thread, and it is the shared
        // queue's thread.
        QVERIFY(!threads.contains(QThread::currentThread()));
        QCOMPARE(QSet<QThread *>(threads.begin(), threads.end()).size(), 1);
        QCOMPARE(threads.first(), KeychainQueue::shared().thread());
    }

    void existsAsksTheKeychain_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("failing");
        QTest::addColumn<bool>("expected");
        QTest::newRow("item") << true << false << true;
        QTest::newRow("no item") << false << false << false;
        QTest::newRow("keychain error") << true << true << false;
    }

    void existsAsksTheKeychain()
    {
        QFETCH(bool, stored);
        QFETCH(bool, failing);
        QFETCH(bool, expected);
        if (stored)
            m_backend->putRaw(QStringLiteral("acct"), "x");
        m_backend->setFailing(failing);
        QCOMPARE(existsAndWait(*m_store, QStringLiteral("acct"), this), std::optional<bool>(expected));
        // Exactly one read per exists, whatever the answer.
        QCOMPARE(m_backend->callCount(QStringLiteral("read acct")), 1);
        // An existence query does not fill the cache.
        QVERIFY(!m_store->isCached(QStringLiteral("acct")));
    }

    void answerIsDroppedWhenTheContextIsGone_data()
    {
        QTest::addColumn<bool>("cached");
        QTest::newRow("from the keychain") << false;
        QTest::newRow("from the cache") << true;
    }

    void answerIsDroppedWhenTheContextIsGone()
    {
        QFETCH(bool, cached);
        m_backend->putRaw(QStringLiteral("acct"), "x");
        if (cached)
            m_store->set(QStringLiteral("x"), QStringLiteral("acct"));
        m_backend->hold();
        // The context is deleted while the read is still held. In the cached row the callback has
        // not run when get returns either, since deleting the context right after still keeps it
        // from running.
        auto *context = new QObject;
        bool called = false;
        m_store->get(QStringLiteral("acct"), context, [&](const std::optional<QString> &) { called = true; });
        delete context;
        m_backend->release();
        QVERIFY(drain());
        // Let queued deliveries happen, if any were left.
        QCoreApplication::processEvents();
        // A short extra wait so any answer still posted late would have run before the check.
        QTest::qWait(50);
        QVERIFY(!called);
    }

    void answerArrivesOnTheContextThread()
    {
        m_backend->putRaw(QStringLiteral("acct"), "x");
        QThread *answeredOn = nullptr;
        bool done = false;
        m_store->get(QStringLiteral("acct"), this, [&](const std::optional<QString> &) {
            answeredOn = QThread::currentThread();
            done = true;
        });
        QTRY_VERIFY(done);
        QCOMPARE(answeredOn, QThread::currentThread());
    }

    void storeGoingAwayWithCallsQueuedIsSafe()
    {
        m_backend->hold();
        {
            KeychainStore shortLived(m_backend);
            shortLived.set(QStringLiteral("v"), QStringLiteral("acct"));
            // The returned record is dropped; the context is this test object, which outlives the
            // store.
            startGet(shortLived, QStringLiteral("other"), this);
        }
        m_backend->release();
        QVERIFY(drain());
        // The write queued by the destroyed store still reaches the backend once released.
        QCOMPARE(m_backend->raw(QStringLiteral("acct")), std::optional<QByteArray>("v"));
    }

    void defaultServiceNameIsTheLowerCaseAppIdentifier()
    {
        QCOMPARE(KeychainStore::defaultServiceName(), AppInfo::appIdentifier().toLower());
        QVERIFY(!KeychainStore::defaultServiceName().isEmpty());
        // The queue's thread is named after the lower-case app identifier plus ".keychain".
        QCOMPARE(KeychainQueue::shared().thread()->objectName(),
                 AppInfo::appIdentifier().toLower() + ".keychain");
    }
};

// Runs the tests under a QCoreApplication, which needs no display.
QTEST_GUILESS_MAIN(TestKeychainStore)
#include "tst_keychainstore.moc"
