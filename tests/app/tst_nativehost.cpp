// The companion's native messaging host: what it accepts from the browser,
// and the real tavlo binary in host mode handing a link to a running Tavlo,
// or starting one, and answering only once the link was taken.
#include "core/app/SingleInstance.h"
#include "core/companion/NativeHost.h"
#include "support/TempUserDirs.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

using namespace Tavlo;
using namespace Qt::StringLiterals;

namespace {

const QString ChromiumOrigin = u"chrome-extension://ifcghoejpjlpdbffandpdadognbcjkbe/"_s;

QByteArray request(const QString &url)
{
    return QJsonDocument(QJsonObject{{u"type"_s, u"open"_s}, {u"url"_s, url}}).toJson(QJsonDocument::Compact);
}

QByteArray lengthPrefixed(const QByteArray &body, quint32 length)
{
    QByteArray bytes(sizeof length, Qt::Uninitialized);
    std::memcpy(bytes.data(), &length, sizeof length);
    return bytes + body;
}

// Reads a message the way the browser does; an empty object when there is none.
QJsonObject readReply(const QByteArray &output)
{
    quint32 length = 0;
    if (output.size() < qsizetype(sizeof length))
        return {};
    std::memcpy(&length, output.constData(), sizeof length);
    if (output.size() != qsizetype(sizeof length + length))
        return {};
    return QJsonDocument::fromJson(output.mid(sizeof length)).object();
}

} // namespace

class TestNativeHost : public QObject
{
    Q_OBJECT

    Test::TempUserDirs m_dirs;

    // Runs the real binary as a browser does and returns its reply.
    QJsonObject runHost(const QStringList &arguments, const QByteArray &input, int timeoutMs = 20000)
    {
        QProcess host;
        QProcessEnvironment env = m_dirs.processEnvironment();
        if (env.value(u"DISPLAY"_s).isEmpty())
            env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        host.setProcessEnvironment(env);
        host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        host.start(QStringLiteral(TAVLO_BINARY), arguments);
        if (!host.waitForStarted())
            return {};
        host.write(input);
        host.closeWriteChannel();
        // The reply comes while the test's own event loop serves the fake Tavlo.
        QByteArray output;
        QDeadlineTimer deadline(timeoutMs);
        while (host.state() != QProcess::NotRunning && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            host.waitForFinished(20);
        }
        if (host.state() != QProcess::NotRunning) {
            host.kill();
            host.waitForFinished();
            return {};
        }
        output = host.readAllStandardOutput();
        return readReply(output);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dirs.isValid()); }

    void launchesAsHost_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("isHost");
        QTest::newRow("Chromium family") << QStringList{u"tavlo"_s, ChromiumOrigin} << true;
        QTest::newRow("Firefox")
            << QStringList{u"tavlo"_s, u"/usr/lib/mozilla/native-messaging-hosts/app.tavlo.tavlo.json"_s,
                           u"companion@tavlo.app"_s}
            << true;
        QTest::newRow("by hand") << QStringList{u"tavlo"_s, u"--native-messaging-host"_s} << true;
        QTest::newRow("a meeting link")
            << QStringList{u"tavlo"_s, u"https://meet.google.com/abc-defg-hij"_s} << false;
        QTest::newRow("another Firefox extension")
            << QStringList{u"tavlo"_s, u"/tmp/x.json"_s, u"other@example.org"_s} << false;
        QTest::newRow("no arguments") << QStringList{u"tavlo"_s} << false;
    }

    void launchesAsHost()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, isHost);
        QCOMPARE(NativeHost::isHostLaunch(arguments), isHost);
    }

    // Everything the host reads comes from outside: only a meeting link is
    // taken, cleaned of what no meeting link carries.
    void requests_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("meeting"); // empty: refused

        const auto open = [](const QString &url) {
            return request(url);
        };
        QTest::newRow("meeting link") << open(u"https://meet.google.com/abc-defg-hij?authuser=1"_s)
                                      << u"https://meet.google.com/abc-defg-hij?authuser=1"_s;
        QTest::newRow("4-4-4 code, trailing slash") << open(u"https://meet.google.com/abcd-efgh-ijkl/"_s)
                                                    << u"https://meet.google.com/abcd-efgh-ijkl/"_s;
        QTest::newRow("upper-case host")
            << open(u"https://MEET.google.com/abc-defg-hij"_s) << u"https://meet.google.com/abc-defg-hij"_s;
        QTest::newRow("unknown members ignored")
            << R"({"type":"open","url":"https://meet.google.com/abc-defg-hij","version":7,"extra":{"a":[1]}})"_ba
            << u"https://meet.google.com/abc-defg-hij"_s;
        QTest::newRow("credentials dropped") << open(u"https://user:secret@meet.google.com/abc-defg-hij"_s)
                                             << u"https://meet.google.com/abc-defg-hij"_s;
        QTest::newRow("fragment dropped")
            << open(u"https://meet.google.com/abc-defg-hij#x"_s) << u"https://meet.google.com/abc-defg-hij"_s;
        QTest::newRow("default port dropped") << open(u"https://meet.google.com:443/abc-defg-hij"_s)
                                              << u"https://meet.google.com/abc-defg-hij"_s;
        QTest::newRow("other port") << open(u"https://meet.google.com:8443/abc-defg-hij"_s) << QString();
        QTest::newRow("Meet home") << open(u"https://meet.google.com/"_s) << QString();
        QTest::newRow("new meeting") << open(u"https://meet.google.com/new"_s) << QString();
        QTest::newRow("more path") << open(u"https://meet.google.com/abc-defg-hij/x"_s) << QString();
        QTest::newRow("look-alike host")
            << open(u"https://meet.google.com.example/abc-defg-hij"_s) << QString();
        QTest::newRow("sub-domain") << open(u"https://x.meet.google.com/abc-defg-hij"_s) << QString();
        QTest::newRow("script") << open(u"javascript://meet.google.com/%0Aalert(1)"_s) << QString();
        QTest::newRow("app link") << open(u"tavlo://join/abc-defg-hij"_s) << QString();
        QTest::newRow("bare code") << open(u"abc-defg-hij"_s) << QString();
        QTest::newRow("oversized link")
            << open(u"https://meet.google.com/abc-defg-hij?x="_s + QString(9000, u'a')) << QString();
        QTest::newRow("other type") << R"({"type":"close","url":"https://meet.google.com/abc-defg-hij"})"_ba
                                    << QString();
        QTest::newRow("no type") << R"({"url":"https://meet.google.com/abc-defg-hij"})"_ba << QString();
        QTest::newRow("link not a text")
            << R"({"type":"open","url":["https://meet.google.com/abc-defg-hij"]})"_ba << QString();
        QTest::newRow("array") << R"(["open","https://meet.google.com/abc-defg-hij"])"_ba << QString();
        QTest::newRow("not JSON") << "open https://meet.google.com/abc-defg-hij"_ba << QString();
        QTest::newRow("empty") << QByteArray() << QString();
    }

    void requests()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, meeting);
        const auto result = NativeHost::meetingFromRequest(body);
        if (meeting.isEmpty()) {
            QVERIFY2(std::holds_alternative<QString>(result), body.left(80).constData());
        } else {
            const auto *refusal = std::get_if<QString>(&result);
            QVERIFY2(!refusal, qPrintable(refusal ? *refusal : QString()));
            QCOMPARE(std::get<QUrl>(result).toString(QUrl::FullyEncoded), meeting);
        }
    }

    void framing_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QByteArray>("body"); // what is read; empty: refused
        QTest::newRow("one message") << lengthPrefixed("{}", 2) << "{}"_ba;
        QTest::newRow("trailing bytes stay unread") << lengthPrefixed("{}xyz", 2) << "{}"_ba;
        QTest::newRow("cut short") << lengthPrefixed("{}", 40) << QByteArray();
        QTest::newRow("too large, not read")
            << lengthPrefixed("{}", NativeHost::MaxRequestBytes + 1) << QByteArray();
        QTest::newRow("huge length") << lengthPrefixed("{}", 0xffffffffu) << QByteArray();
        QTest::newRow("no length") << "\x01"_ba << QByteArray();
        QTest::newRow("nothing") << QByteArray() << QByteArray();
    }

    void framing()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QByteArray, body);
        QByteArray buffer = stream;
        std::FILE *in = fmemopen(buffer.isEmpty() ? nullptr : buffer.data(), size_t(buffer.size()), "r");
        if (!in && buffer.isEmpty())
            in = fmemopen(nullptr, 1, "r");
        QVERIFY(in);
        const auto read = NativeHost::readMessage(in);
        std::fclose(in);
        if (body.isEmpty())
            QVERIFY(std::holds_alternative<QString>(read));
        else
            QCOMPARE(std::get<QByteArray>(read), body);
    }

    // Tavlo runs: the host answers once it has taken the link, and passes on
    // a refusal.
    void handsOverToTheRunningTavlo_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("takes");
        const QStringList firefox{u"/usr/lib/mozilla/native-messaging-hosts/app.tavlo.tavlo.json"_s,
                                  u"companion@tavlo.app"_s};
        QTest::newRow("from Chromium, taken") << QStringList{ChromiumOrigin} << true;
        QTest::newRow("from Firefox, taken") << firefox << true;
        QTest::newRow("refused") << QStringList{ChromiumOrigin} << false;
    }

    void handsOverToTheRunningTavlo()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, takes);
        SingleInstance running;
        QVERIFY(running.listen());
        QList<QUrl> routed;
        running.setUrlHandler([&routed, takes](const QUrl &url) {
            routed << url;
            return takes;
        });

        const QByteArray body = request(u"https://u:p@meet.google.com/abc-defg-hij?authuser=1#f"_s);
        const QJsonObject reply = runHost(arguments, lengthPrefixed(body, quint32(body.size())));
        QCOMPARE(routed, QList<QUrl>{QUrl(u"https://meet.google.com/abc-defg-hij?authuser=1"_s)});
        QCOMPARE(reply.value(u"ok"_s).toBool(), takes);
        if (!takes)
            QVERIFY(!reply.value(u"error"_s).toString().isEmpty());
    }

    // A message that is not a meeting request gets an error and reaches nobody.
    void refusedRequestsReachNobody_data()
    {
        QTest::addColumn<QByteArray>("input");
        const QByteArray other = request(u"https://example.com/abc-defg-hij"_s);
        QTest::newRow("not a meeting link") << lengthPrefixed(other, quint32(other.size()));
        QTest::newRow("oversized") << lengthPrefixed(QByteArray(64, 'x'), 1u << 30);
        QTest::newRow("cut short") << lengthPrefixed("{\"type\"", 100);
    }

    void refusedRequestsReachNobody()
    {
        QFETCH(QByteArray, input);
        SingleInstance running;
        QVERIFY(running.listen());
        QSignalSpy urls(&running, &SingleInstance::urlReceived);
        QSignalSpy activations(&running, &SingleInstance::activationRequested);
        const QJsonObject reply = runHost({ChromiumOrigin}, input);
        QCOMPARE(reply.value(u"ok"_s).toBool(true), false);
        QVERIFY(!reply.value(u"error"_s).toString().isEmpty());
        QCOMPARE(urls.count(), 0);
        QCOMPARE(activations.count(), 0);
    }

    // Tavlo is not running: the host starts it and answers once the new
    // Tavlo has the meeting.
    void startsTavloWhenItIsNotRunning()
    {
        QVERIFY(!QFile::exists(SingleInstance::socketPath()));
        const QByteArray body = request(u"https://meet.google.com/abc-defg-hij?authuser=1"_s);
        // Whatever happens, the Tavlo the host started is ended by its process id.
        auto stopStarted = qScopeGuard([] {
            QLocalSocket socket;
            socket.connectToServer(SingleInstance::socketPath());
            if (!socket.waitForConnected(2000))
                return;
            struct ucred peer = {};
            socklen_t size = sizeof peer;
            if (getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
                peer.pid > 0 && peer.pid != getpid()) {
                socket.abort();
                ::kill(peer.pid, SIGTERM);
                QTRY_VERIFY_WITH_TIMEOUT(::kill(peer.pid, 0) != 0, 20000);
            }
        });
        const QJsonObject reply =
            runHost({ChromiumOrigin}, lengthPrefixed(body, quint32(body.size())), 90000);
        QCOMPARE(reply.value(u"ok"_s).toBool(), true);

        QFile settings(m_dirs.settingsFile());
        QVERIFY(settings.open(QIODevice::ReadOnly));
        QCOMPARE(QJsonDocument::fromJson(settings.readAll()).object().value(u"lastDestination"_s).toString(),
                 u"https://meet.google.com/abc-defg-hij?authuser=1"_s);
    }
};

QTEST_GUILESS_MAIN(TestNativeHost)
#include "tst_nativehost.moc"
