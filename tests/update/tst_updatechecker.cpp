// When an updater runs, how feed items are read and checked, and what the
// checker announces, against a feed served over HTTP on 127.0.0.1.
#include "SignedFeed.h"
#include "support/HttpServerCompat.h"

#include "core/update/UpdateChecker.h"
#include "core/update/UpdateConfiguration.h"
#include "core/update/UpdateSignature.h"

#include <QHttpServer>
#include <QSignalSpy>
#include <QTest>

using namespace Tavlo;
using namespace Tavlo::Test;

// Tests decideUpdater, UpdateSignature::verify, UpdateFeed::parse and UpdateChecker. The checker
// reads from a local QHttpServer, and each test sets the body and status that server returns.
class TestUpdateChecker : public QObject
{
    Q_OBJECT

private:
    // m_key is the only key the checker under test trusts. Items signed with m_otherKey must be
    // rejected.
    SigningKey m_key;
    SigningKey m_otherKey;
    QHttpServer m_server;
    QUrl m_feedUrl;
    QByteArray m_feedBody;
    // Reset by init before each test. m_requests counts hits on the feed route, so a test can show
    // that each check fetched exactly once.
    QHttpServerResponse::StatusCode m_feedStatus = QHttpServerResponse::StatusCode::Ok;
    int m_requests = 0;

    // The checker gets the local feed URL and m_key's public key. The running version defaults to
    // 1.0.0, which the announcement rows assume.
    std::unique_ptr<UpdateChecker> makeChecker(const QString &current = QStringLiteral("1.0.0"))
    {
        return std::make_unique<UpdateChecker>(
            UpdateConfiguration{m_feedUrl.toString(), m_key.publicKeyBase64()},
            QVersionNumber::fromString(current));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The closure reads m_feedBody and m_feedStatus at request time, so a test can change them
        // after the server is already listening.
        m_server.route(QStringLiteral("/appcast.json"), [this] {
            ++m_requests;
            return QHttpServerResponse(QByteArrayLiteral("application/json"), m_feedBody, m_feedStatus);
        });
        // A port of 0 means the server could not listen, and the next line fails the test on it.
        const quint16 port = listenOnLoopback(m_server);
        QVERIFY(port != 0);
        m_feedUrl = QUrl(QStringLiteral("http://127.0.0.1:%1/appcast.json").arg(port));
    }

    // Runs before every test function. m_feedBody is not reset here, so each test that fetches
    // sets its own body.
    void init()
    {
        m_feedStatus = QHttpServerResponse::StatusCode::Ok;
        m_requests = 0;
    }

    // The rows fix the order of precedence: a missing feed beats a missing key, a sandbox beats a
    // missing key, and a sandbox variable counts only when its value is non-empty.
    void decision_data()
    {
        QTest::addColumn<QString>("feed");
        QTest::addColumn<QString>("key"); // "<key>" stands for a valid key
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<UpdaterDecision>("expected");

        const QString feed = QStringLiteral("https://updates.example.org/tavlo/appcast.json");
        const QString key = QStringLiteral("<key>");
        QTest::newRow("nothing configured")
            << QString() << QString() << QStringList() << UpdaterDecision::NoFeed;
        QTest::newRow("key without feed") << QString() << key << QStringList() << UpdaterDecision::NoFeed;
        QTest::newRow("feed without key")
            << feed << QString() << QStringList() << UpdaterDecision::NoPublicKey;
        QTest::newRow("configured") << feed << key << QStringList() << UpdaterDecision::Start;
        QTest::newRow("configured, unrelated variables")
            << feed << key << QStringList{"HOME=/home/u", "XDG_SESSION_TYPE=wayland"}
            << UpdaterDecision::Start;
        QTest::newRow("system sandbox")
            << feed << key << QStringList{"APP_SANDBOX_CONTAINER_ID=app.tavlo.Tavlo"}
            << UpdaterDecision::Sandboxed;
        QTest::newRow("flatpak") << feed << key << QStringList{"FLATPAK_ID=app.tavlo.Tavlo"}
                                 << UpdaterDecision::Sandboxed;
        QTest::newRow("snap") << feed << key << QStringList{"SNAP=/snap/tavlo/12"}
                              << UpdaterDecision::Sandboxed;
        QTest::newRow("sandbox variable empty")
            << feed << key << QStringList{"APP_SANDBOX_CONTAINER_ID=", "FLATPAK_ID=", "SNAP="}
            << UpdaterDecision::Start;
        QTest::newRow("sandbox and no key")
            << feed << QString() << QStringList{"FLATPAK_ID=x"} << UpdaterDecision::Sandboxed;
        // Plain http is accepted for a loopback host. A file URL and unparsable text are both
        // rejected as unusable.
        QTest::newRow("http feed on loopback") << QStringLiteral("http://127.0.0.1:8080/appcast.json") << key
                                               << QStringList() << UpdaterDecision::Start;
        QTest::newRow("feed is a file") << QStringLiteral("file:///etc/passwd") << key << QStringList()
                                        << UpdaterDecision::UnusableFeedUrl;
        QTest::newRow("feed is not a URL")
            << QStringLiteral("not a url") << key << QStringList() << UpdaterDecision::UnusableFeedUrl;
        QTest::newRow("key not base64")
            << feed << QStringLiteral("not*base64!") << QStringList() << UpdaterDecision::UnusablePublicKey;
        // Valid base64 that is still far shorter than a 32-byte Ed25519 public key.
        QTest::newRow("key too short")
            << feed << QStringLiteral("AAAA") << QStringList() << UpdaterDecision::UnusablePublicKey;
    }

    void decision()
    {
        QFETCH(QString, feed);
        QFETCH(QString, key);
        QFETCH(QStringList, environment);
        QFETCH(UpdaterDecision, expected);
        // The key is generated on each run, so it cannot be written into the data table and is
        // swapped in here.
        if (key == QLatin1String("<key>"))
            key = m_key.publicKeyBase64();
        QProcessEnvironment env;
        // section splits at the first '=', so "SNAP=" gives the name SNAP with an empty value, and
        // "HOME=/home/u" gives HOME and /home/u.
        for (const QString &entry : std::as_const(environment))
            env.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
        QCOMPARE(decideUpdater({feed, key}, env), expected);
    }

    // The signature is always made over 2.0.0 and the tavlo download page. Each row changes what
    // is published, or the signature itself, and then checks whether verification still holds.
    void signature_data()
    {
        QTest::addColumn<QString>("publishedVersion");
        QTest::addColumn<QString>("publishedPage");
        QTest::addColumn<bool>("flipSignatureBit");
        QTest::addColumn<bool>("signedByOtherKey");
        QTest::addColumn<bool>("valid");
        const QString v = QStringLiteral("2.0.0");
        const QString page = QStringLiteral("https://tavlo.example.org/download");
        QTest::newRow("good") << v << page << false << false << true;
        QTest::newRow("version changed") << QStringLiteral("2.0.1") << page << false << false << false;
        QTest::newRow("page changed")
            << v << QStringLiteral("https://evil.example.net/download") << false << false << false;
        QTest::newRow("signature altered") << v << page << true << false << false;
        QTest::newRow("other key") << v << page << false << true << false;
    }

    void signature()
    {
        QFETCH(QString, publishedVersion);
        QFETCH(QString, publishedPage);
        QFETCH(bool, flipSignatureBit);
        QFETCH(bool, signedByOtherKey);
        QFETCH(bool, valid);
        const SigningKey &signer = signedByOtherKey ? m_otherKey : m_key;
        QByteArray sig = signer.sign(UpdateItem::signedMessage(
            QStringLiteral("2.0.0"), QStringLiteral("https://tavlo.example.org/download")));
        if (flipSignatureBit)
            sig[10] = char(sig[10] ^ 0x01);
        // Verification always uses m_key's public key, so the "other key" row fails even though
        // its signature is well formed.
        QCOMPARE(UpdateSignature::verify(m_key.publicKey(),
                                         UpdateItem::signedMessage(publishedVersion, publishedPage), sig),
                 valid);
    }

    // Each row changes one field of a signed, valid item. The file and script page rows are signed
    // over their own page, so only the page check can reject them.
    void feedItemsWithBadFieldsAreLeftOut_data()
    {
        QTest::addColumn<QJsonObject>("item");
        QTest::addColumn<bool>("kept");
        const QJsonObject good = m_key.item(QStringLiteral("2.0.0"), QStringLiteral("https://x.example/dl"));
        QTest::newRow("good") << good << true;
        QJsonObject item = good;
        item.remove(QStringLiteral("version"));
        QTest::newRow("no version") << item << false;
        item = good;
        item[QStringLiteral("version")] = QStringLiteral("2.0 beta");
        QTest::newRow("version with suffix") << item << false;
        item = good;
        item[QStringLiteral("version")] = 2;
        QTest::newRow("version not text") << item << false;
        item = m_key.item(QStringLiteral("2.0.0"), QStringLiteral("file:///usr/bin/tavlo"));
        QTest::newRow("page is a file, signed") << item << false;
        item = m_key.item(QStringLiteral("2.0.0"), QStringLiteral("javascript:alert(1)"));
        QTest::newRow("page is script, signed") << item << false;
        item = good;
        item[QStringLiteral("signature")] = QStringLiteral("c2hvcnQ=");
        QTest::newRow("signature too short") << item << false;
        item = good;
        item.remove(QStringLiteral("signature"));
        QTest::newRow("unsigned") << item << false;
    }

    void feedItemsWithBadFieldsAreLeftOut()
    {
        QFETCH(QJsonObject, item);
        QFETCH(bool, kept);
        // A bad item does not fail the whole feed. Parsing still succeeds, the item is dropped,
        // and exactly one problem is recorded for it.
        const auto feed = UpdateFeed::parse(feedJson({item}));
        QVERIFY(feed);
        QCOMPARE(feed->items.size(), kept ? 1 : 0);
        QCOMPARE(feed->problems.size(), kept ? 0 : 1);
    }

    // Each body fails to parse as a whole feed: it is empty, not JSON, a JSON array instead of an
    // object, or an object without "items".
    void feedThatIsNotAFeed_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("html") << QByteArray("<html><body>Not found</body></html>");
        QTest::newRow("array") << QByteArray("[]");
        QTest::newRow("no items") << QByteArray("{\"entries\": []}");
    }

    void feedThatIsNotAFeed()
    {
        QFETCH(QByteArray, body);
        QString error;
        // A failed parse returns a false result and must fill the error text.
        QVERIFY(!UpdateFeed::parse(body, &error));
        QVERIFY(!error.isEmpty());
    }

    // What one check of the served feed announces, with version 1.0.0
    // running.
    void checkAnnouncesTheNewestSignedRelease_data()
    {
        // status is the HTTP status the server sends. warnings lists the expected warning lines as
        // regular expressions.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("announced"); // empty: nothing
        QTest::addColumn<QStringList>("warnings");

        const QString page = QStringLiteral("https://tavlo.example.org/download");
        const QJsonObject good2 = m_key.item(QStringLiteral("2.0.0"), page);
        // Signed for the real page and then pointed at another one, so its signature no longer
        // matches what is published.
        QJsonObject tampered3 = m_key.item(QStringLiteral("3.0.0"), page);
        tampered3[QStringLiteral("downloadPage")] = QStringLiteral("https://evil.example.net/tavlo");
        const QJsonObject foreign4 = m_otherKey.item(QStringLiteral("4.0.0"), page);
        const QString ignored3 = QStringLiteral("update 3.0.0 ignored: its signature does not verify");

        QTest::newRow("newer, signed") << feedJson({good2}) << 200 << "2.0.0" << QStringList();
        QTest::newRow("older and same only")
            << feedJson({m_key.item(QStringLiteral("0.9"), page), m_key.item(QStringLiteral("1.0.0"), page)})
            << 200 << QString() << QStringList();
        QTest::newRow("newer, tampered")
            << feedJson({tampered3}) << 200 << QString() << QStringList{ignored3};
        // A newer item that fails verification does not stop an older, valid one from being
        // announced, and its warning is still logged.
        QTest::newRow("tampered newest, signed newer")
            << feedJson({tampered3, good2}) << 200 << "2.0.0" << QStringList{ignored3};
        QTest::newRow("signed by another key")
            << feedJson({foreign4}) << 200 << QString()
            << QStringList{QStringLiteral("update 4.0.0 ignored: its signature does not verify")};
        // 2.1 is announced because it is the highest version, not because of where it sits in the
        // feed: it is listed second, after 2.0.0.
        QTest::newRow("newest of several") << feedJson({good2, m_key.item(QStringLiteral("2.1"), page),
                                                        m_key.item(QStringLiteral("1.5.3"), page)})
                                           << 200 << "2.1" << QStringList();
        // The error detail after the colon varies, so the pattern accepts any text there.
        QTest::newRow("not found") << QByteArray("nope") << 404 << QString()
                                   << QStringList{QStringLiteral("update feed could not be read: .*")};
        QTest::newRow("not a feed") << QByteArray("<html/>") << 200 << QString()
                                    << QStringList{QStringLiteral("update feed is unusable: .*")};
    }

    void checkAnnouncesTheNewestSignedRelease()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, announced);
        QFETCH(QStringList, warnings);
        m_feedBody = body;
        m_feedStatus = QHttpServerResponse::StatusCode(status);
        // Each pattern is anchored at both ends, so the whole warning line must match. An expected
        // message that never appears fails the test.
        for (const QString &warning : std::as_const(warnings))
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QLatin1Char('^') + warning + QLatin1Char('$')));
        if (!announced.isEmpty())
            QTest::ignoreMessage(QtInfoMsg,
                                 qPrintable(QStringLiteral("update %1 is available").arg(announced)));

        auto checker = makeChecker();
        QSignalSpy found(checker.get(), &UpdateChecker::updateAvailable);
        QSignalSpy finished(checker.get(), &UpdateChecker::checkFinished);
        checker->checkNow();
        // The rows with a 404 or an unusable feed also wait on this, so checkFinished is emitted
        // after failed checks too.
        QVERIFY(finished.wait(10000));
        QCOMPARE(m_requests, 1);
        if (announced.isEmpty()) {
            QCOMPARE(found.count(), 0);
            return;
        }
        QCOMPARE(found.count(), 1);
        // The first argument of the first emission carries the UpdateItem inside a QVariant.
        const auto item = found.first().first().value<UpdateItem>();
        QCOMPARE(item.version, announced);
        // Every row that announces something publishes the same page.
        QCOMPARE(item.downloadPage, QUrl(QStringLiteral("https://tavlo.example.org/download")));
    }

    // The second check fetches the feed again, so m_requests reaches 2, yet updateAvailable fires
    // only once. The checker remembers the version it already announced between checks.
    void sameReleaseIsAnnouncedOnce()
    {
        m_feedBody = feedJson({m_key.item(QStringLiteral("2.0.0"), QStringLiteral("https://x.example/dl"))});
        auto checker = makeChecker();
        QSignalSpy found(checker.get(), &UpdateChecker::updateAvailable);
        QSignalSpy finished(checker.get(), &UpdateChecker::checkFinished);
        checker->checkNow();
        QVERIFY(finished.wait(10000));
        // QSignalSpy::wait waits for a new emission, so this second wait covers the second check
        // rather than the first.
        checker->checkNow();
        QVERIFY(finished.wait(10000));
        QCOMPARE(m_requests, 2);
        QCOMPARE(found.count(), 1);

        // A later release is news again.
        m_feedBody = feedJson({m_key.item(QStringLiteral("2.0.1"), QStringLiteral("https://x.example/dl"))});
        checker->checkNow();
        QVERIFY(finished.wait(10000));
        QCOMPARE(found.count(), 2);
    }

    // An empty item list means nothing is announced. The test checks only when fetches happen:
    // first after the 50 ms delay, then every 100 ms.
    void startChecksAfterTheDelayAndThenAtEachInterval()
    {
        m_feedBody = feedJson({});
        auto checker = makeChecker();
        QSignalSpy finished(checker.get(), &UpdateChecker::checkFinished);
        checker->start(std::chrono::milliseconds(50), std::chrono::milliseconds(100));
        // start schedules the first check and does not fetch before returning.
        QCOMPARE(m_requests, 0);
        // Two finished checks show both the delayed first check and at least one repeat at the
        // interval.
        QTRY_VERIFY_WITH_TIMEOUT(finished.count() >= 2, 10000);
    }
};

// No widgets are needed, only an event loop for the network requests and timers.
QTEST_GUILESS_MAIN(TestUpdateChecker)
#include "tst_updatechecker.moc"
