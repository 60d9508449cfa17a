/*
 * Tests SingleInstance, which lets a later launch hand URLs and an activation token to an instance
 * already listening on a local socket. Most slots start a listening primary, feed it bytes through
 * a raw QLocalSocket or through sendToRunningInstance or handOverConfirmed, and watch urlReceived
 * and activationRequested with QSignalSpy. The same executable also serves as a listener run as
 * another user: main checks an environment variable and runs runForeignListener instead of the
 * tests, and ForeignListener starts it through setpriv. The last slot launches the real binary
 * twice under the environment from TempUserDirs.
 */
#include "core/app/SingleInstance.h"
#include "support/TempUserDirs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Tavlo;
using namespace Qt::StringLiterals;

namespace {

// The variable both marks a child as the foreign listener and carries the socket path it must
// listen on.
constexpr char ForeignListenerVariable[] = "TAVLO_TEST_FOREIGN_LISTENER";
constexpr uid_t OtherUser = 65534; // nobody

// This test program, run as another local user, listening on a socket path
// and telling on standard output what it gets: "listening" or
// "cannot-listen", then "closed <bytes received>" for each connection.
int runForeignListener(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QLocalServer server;
    // Each line is flushed at once because the parent reads this output through a pipe and waits
    // for whole lines in nextLine; buffered output could miss its timeout.
    const auto say = [](const QByteArray &line) {
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    };
    // A failed listen still prints a line and exits normally, so the parent's first read returns
    // promptly and isListening becomes false.
    if (!server.listen(qEnvironmentVariable(ForeignListenerVariable))) {
        say("cannot-listen");
        return 0;
    }
    QObject::connect(&server, &QLocalServer::newConnection, &server, [&server, say] {
        while (QLocalSocket *socket = server.nextPendingConnection()) {
            // The buffer is on the heap because both handlers share it. It is freed in the
            // disconnected handler, whose last readAll picks up bytes that came with the close; a
            // sender that connects and closes without writing yields "closed 0".
            auto *received = new QByteArray;
            QObject::connect(socket, &QLocalSocket::readyRead, socket,
                             [socket, received] { received->append(socket->readAll()); });
            QObject::connect(socket, &QLocalSocket::disconnected, socket, [socket, received, say] {
                received->append(socket->readAll());
                say("closed " + QByteArray::number(received->size()));
                delete received;
                socket->deleteLater();
            });
        }
    });
    say("listening");
    return app.exec();
}

// Another local user's process listening on a socket path.
class ForeignListener final
{
public:
    explicit ForeignListener(const QString &path)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(ForeignListenerVariable), path);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QString id = QString::number(OtherUser);
        // setpriv reruns this test binary with real user and group set to OtherUser and no
        // supplementary groups; the variable inserted above sends the child's main into the
        // listener branch.
        m_process.start(QStringLiteral("setpriv"),
                        {QStringLiteral("--reuid=") + id, QStringLiteral("--regid=") + id,
                         QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath()});
        // Reading the first line here blocks until the child has listened or failed, so
        // isListening is meaningful right after construction; a 10-second silence leaves m_first
        // empty and isListening false.
        m_first = nextLine();
    }
    ~ForeignListener()
    {
        // Killing and then waiting keeps the child, and its listening socket, from outliving the
        // test slot.
        m_process.kill();
        m_process.waitForFinished();
    }
    ForeignListener(const ForeignListener &) = delete;
    ForeignListener &operator=(const ForeignListener &) = delete;

    bool isListening() const { return m_first == "listening"; }
    QByteArray nextLine()
    {
        // Loops because a read may deliver part of a line; each wait is capped at 10000 ms, and a
        // timeout returns an empty line.
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(10000))
                return {};
        }
        return m_process.readLine().trimmed();
    }

private:
    QProcess m_process;
    QByteArray m_first;
};

// Sets an environment variable (or removes it, with nullopt) for as long as
// it lives.
class ScopedEnvironment final
{
public:
    // The old value is saved only when the variable was set, so the destructor can tell an unset
    // variable from one set to empty and restore exactly that. Only the pointer is kept, so name
    // must outlive the object.
    ScopedEnvironment(const char *name, const std::optional<QByteArray> &value) : m_name(name)
    {
        if (qEnvironmentVariableIsSet(name))
            m_saved = qgetenv(name);
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~ScopedEnvironment()
    {
        if (m_saved)
            qputenv(m_name, *m_saved);
        else
            qunsetenv(m_name);
    }
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
    const char *m_name;
    std::optional<QByteArray> m_saved;
};

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private:
    Test::TempUserDirs m_dirs;

    // Sends raw bytes the way another launch would, without waiting on this thread.
    static void sendRaw(const QByteArray &bytes)
    {
        // The socket deletes itself on disconnect, and the primary's server runs on this same
        // thread, so nothing moves until a QTRY macro or qWait spins the event loop. Writing in
        // the connected handler and closing right after gives the primary the bytes followed by
        // end of stream.
        auto *socket = new QLocalSocket;
        QObject::connect(socket, &QLocalSocket::connected, socket, [socket, bytes] {
            socket->write(bytes);
            socket->disconnectFromServer();
        });
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        socket->connectToServer(SingleInstance::socketPath());
    }

    QProcessEnvironment childEnvironment() const
    {
        QProcessEnvironment env = m_dirs.processEnvironment();
        // Without a display, the launched binaries get the offscreen platform so they can still
        // start.
        if (env.value(QStringLiteral("DISPLAY")).isEmpty())
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }

private Q_SLOTS:
    void socketLivesInTheRuntimeFolder()
    {
        QVERIFY(SingleInstance::socketPath().startsWith(m_dirs.runtimeDir() + u'/'));
    }

    void urlsArriveInOrderThenActivation()
    {
        SingleInstance primary;
        QVERIFY(primary.listen());
        QSignalSpy urls(&primary, &SingleInstance::urlReceived);
        QSignalSpy activations(&primary, &SingleInstance::activationRequested);

        // Four lines: a tavlo URL, text that is no URL, an empty line and an https URL. Only the
        // two URLs arrive, in that order, and activation comes once; waiting on activations first
        // means both URLs are already counted when it fires.
        sendRaw("tavlo://join/abc-defg-hij\nnot a url at all\n\nhttps://meet.google.com/xyz-abcd-efg\n");
        QTRY_COMPARE(activations.count(), 1);
        QCOMPARE(urls.count(), 2);
        QCOMPARE(urls.at(0).at(0).toUrl(), QUrl(QStringLiteral("tavlo://join/abc-defg-hij")));
        QCOMPARE(urls.at(1).at(0).toUrl(), QUrl(QStringLiteral("https://meet.google.com/xyz-abcd-efg")));
    }

    // The desktop's activation token of the later launch goes along, for the
    // running instance to come forward on Wayland; a malformed one is
    // dropped, and the URLs still arrive.
    void activationTokenTravelsWithTheUrls_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("received");
        QTest::newRow("none") << ""
                              << "";
        QTest::newRow("a launcher's token") << "kwin-1f0c2e7a-9d3b"
                                            << "kwin-1f0c2e7a-9d3b";
        QTest::newRow("with a space") << "two words"
                                      << "";
        QTest::newRow("not ASCII") << QStringLiteral("t\u00f6ken") << "";
        // One byte over MaxActivationTokenBytes. Every row with a token but an empty expected
        // value is one the primary must reject.
        QTest::newRow("too long") << QString(SingleInstance::MaxActivationTokenBytes + 1, u'a') << "";
    }

    void activationTokenTravelsWithTheUrls()
    {
        QFETCH(QString, token);
        QFETCH(QString, received);
        SingleInstance primary;
        QVERIFY(primary.listen());
        QSignalSpy urls(&primary, &SingleInstance::urlReceived);
        QSignalSpy activations(&primary, &SingleInstance::activationRequested);
        // The warning is expected only for rejected tokens; ignoreMessage also fails the test if
        // the expected warning is never logged.
        if (!token.isEmpty() && received.isEmpty())
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("activation token .* malformed")));
        QVERIFY(SingleInstance::sendToRunningInstance({QUrl(QStringLiteral("tavlo://home"))}, token));
        QTRY_COMPARE(activations.count(), 1);
        QCOMPARE(activations.first().at(0).toString(), received);
        QCOMPARE(urls.count(), 1);
    }

    // A running instance checks what it is sent as strictly.
    void malformedTokensFromAnotherLaunchAreDropped()
    {
        SingleInstance primary;
        QVERIFY(primary.listen());
        QSignalSpy urls(&primary, &SingleInstance::urlReceived);
        QSignalSpy activations(&primary, &SingleInstance::activationRequested);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("malformed activation token")));
        // The DEL byte inside the token makes it malformed, yet the URL on the next line is still
        // delivered.
        sendRaw("activation-token=bad\x7ftoken\ntavlo://home\n");
        QTRY_COMPARE(activations.count(), 1);
        QCOMPARE(activations.first().at(0).toString(), QString());
        QCOMPARE(urls.count(), 1);

        // With two token lines the last one wins, and a message carrying no URL still activates.
        sendRaw("activation-token=first\nactivation-token=second\n");
        QTRY_COMPARE(activations.count(), 2);
        QCOMPARE(activations.last().at(0).toString(), QStringLiteral("second"));
    }

    void emptyMessageOnlyActivates()
    {
        SingleInstance primary;
        QVERIFY(primary.listen());
        QSignalSpy urls(&primary, &SingleInstance::urlReceived);
        QSignalSpy activations(&primary, &SingleInstance::activationRequested);
        // Connecting and closing with nothing written must still bring the instance forward.
        sendRaw(QByteArray());
        QTRY_COMPARE(activations.count(), 1);
        QCOMPARE(urls.count(), 0);
    }

    void oversizedMessagesAreDropped()
    {
        SingleInstance primary;
        QVERIFY(primary.listen());
        QSignalSpy urls(&primary, &SingleInstance::urlReceived);
        QSignalSpy activations(&primary, &SingleInstance::activationRequested);

        // One URL longer than any real link, then a flood larger than a message may be.
        sendRaw("https://meet.google.com/" + QByteArray(SingleInstance::MaxUrlBytes, 'a') + '\n');
        QTRY_COMPARE(activations.count(), 1);
        QCOMPARE(urls.count(), 0);

        QByteArray flood;
        // Each appended line is 26 bytes, and the loop stops at the first size above
        // MaxMessageBytes. The whole message is dropped, and with no signal to wait for, a fixed
        // 300 ms wait stands in.
        while (flood.size() <= SingleInstance::MaxMessageBytes)
            flood += "tavlo://join/abc-defg-hij\n";
        sendRaw(flood);
        QTest::qWait(300);
        QCOMPARE(urls.count(), 0);

        // Still serving afterwards.
        sendRaw("tavlo://home\n");
        QTRY_COMPARE(urls.count(), 1);
    }

    void secondListenerIsRefused()
    {
        SingleInstance primary;
        QVERIFY(primary.listen());
        const auto groupOrOther = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                                  QFileDevice::WriteOther;
        // The socket file must carry no read or write bits for group or others.
        QCOMPARE(QFile::permissions(SingleInstance::socketPath()) & groupOrOther, QFileDevice::Permissions());
        SingleInstance secondary;
        QVERIFY(!secondary.listen());
        // An empty URL list still reaches the listening primary and reports success.
        QVERIFY(SingleInstance::sendToRunningInstance({}));
    }

    void nobodyListening()
    {
        QVERIFY(!SingleInstance::sendToRunningInstance({QUrl(QStringLiteral("tavlo://home"))}, 200));
    }

    void staleSocketIsReplaced()
    {
        // A socket file left behind by a process that died.
        const QByteArray path = QFile::encodeName(SingleInstance::socketPath());
        // Binding a Unix socket creates its file; closing the descriptor without unlinking leaves
        // a file nobody listens on. qstrncpy truncates the path to fit sun_path.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, path.constData(), sizeof(address.sun_path));
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
        ::close(fd);
        QVERIFY(QFile::exists(QString::fromLocal8Bit(path)));

        SingleInstance primary;
        // listen must take over the path despite the leftover file.
        QVERIFY(primary.listen());
        QVERIFY(SingleInstance::sendToRunningInstance({}));
    }

    // Without a runtime folder of the user's own (another user took the
    // name Qt would make in the temporary folder), the socket must not sit
    // where any local user can listen first and be handed the links.
    void fallbackFolderIsPrivate()
    {
        if (::getuid() != 0)
            QSKIP("needs root to run a listener as another user");
        QTemporaryDir shared; // stands in for /tmp: everyone may make files there
        QVERIFY(::chmod(QFile::encodeName(shared.path()).constData(), 01777) == 0);
        const QByteArray takenRuntime = QFile::encodeName(shared.path()) + "/runtime-root";
        // Made 0755 and handed to OtherUser, the folder exists but belongs to someone else.
        QVERIFY(::mkdir(takenRuntime.constData(), 0755) == 0);
        QVERIFY(::chown(takenRuntime.constData(), OtherUser, OtherUser) == 0);
        const ScopedEnvironment tmp("TMPDIR", QFile::encodeName(shared.path()));
        // With XDG_RUNTIME_DIR unset, socketPath ends up under TMPDIR, as the next check requires.
        const ScopedEnvironment runtime("XDG_RUNTIME_DIR", std::nullopt);
        const QString path = SingleInstance::socketPath();
        QVERIFY(path.startsWith(shared.path() + u'/'));

        // The other user tries to get there first.
        ForeignListener foreign(path);
        // The send fails with nobody of this user listening, and the other user must have reported
        // cannot-listen.
        QVERIFY(!SingleInstance::sendToRunningInstance({QUrl(QStringLiteral("tavlo://join/abc-defg-hij"))}));
        QVERIFY(!foreign.isListening());

        struct stat folder = {};
        // lstat does not follow a symlink, so the owner and the 0700 mode are those of the entry
        // itself.
        QCOMPARE(::lstat(QFile::encodeName(QFileInfo(path).path()).constData(), &folder), 0);
        QCOMPARE(folder.st_uid, ::getuid());
        QCOMPARE(folder.st_mode & 0777, 0700u);
        SingleInstance primary;
        QVERIFY(primary.listen());
        QVERIFY(SingleInstance::sendToRunningInstance({}));
    }

    // Whoever else may listen on the socket's path, a launch hands its links
    // only to a Tavlo of the same user, and the first instance takes the
    // path back.
    void linksGoOnlyToTheSameUser()
    {
        if (::getuid() != 0)
            QSKIP("needs root to run a listener as another user");
        QTemporaryDir shared;
        QVERIFY(::chmod(QFile::encodeName(shared.path()).constData(), 01777) == 0);
        // The other user listens inside the shared sticky folder; root then renames that socket
        // file onto this user's socket path.
        const QString foreignPath = shared.path() + QStringLiteral("/foreign.socket");
        ForeignListener foreign(foreignPath);
        QVERIFY(foreign.isListening());
        // Its socket ends up at this user's path (a socket keeps listening
        // when its file is moved).
        QVERIFY(QFile::rename(foreignPath, SingleInstance::socketPath()));

        QVERIFY(!SingleInstance::sendToRunningInstance({QUrl(QStringLiteral("tavlo://join/abc-defg-hij"))}));
        // "closed 0" shows the launch connected and closed without writing a byte, so the link
        // never reached the other user.
        QCOMPARE(foreign.nextLine(), QByteArray("closed 0"));

        SingleInstance primary;
        // listen has to take back a path where another user's socket is still listening.
        QVERIFY(primary.listen());
        QSignalSpy urls(&primary, &SingleInstance::urlReceived);
        QVERIFY(SingleInstance::sendToRunningInstance({QUrl(QStringLiteral("tavlo://home"))}));
        QTRY_COMPARE(urls.count(), 1);
    }

    // A sender that asks for confirmation hears whether its link was taken,
    // after the running instance has routed it.
    void handOverIsConfirmedOnceRouted_data()
    {
        QTest::addColumn<bool>("takes");
        QTest::newRow("taken") << true;
        QTest::newRow("refused") << false;
    }

    void handOverIsConfirmedOnceRouted()
    {
        QFETCH(bool, takes);
        SingleInstance primary;
        QVERIFY(primary.listen());
        QList<QUrl> routed;
        // The handler records each routed URL and returns takes, which decides between Taken and
        // Refused.
        primary.setUrlHandler([&routed, takes](const QUrl &url) {
            routed << url;
            return takes;
        });
        QSignalSpy activations(&primary, &SingleInstance::activationRequested);
        const QUrl meeting(QStringLiteral("https://meet.google.com/abc-defg-hij"));

        std::optional<SingleInstance::HandOver> result;
        // handOverConfirmed blocks for up to 10000 ms waiting for the answer, so it runs on its
        // own thread while QTRY spins this thread's event loop, where the primary receives and
        // routes the URL.
        QThread *sender =
            QThread::create([&] { result = SingleInstance::handOverConfirmed(meeting, 10000); });
        sender->start();
        QTRY_VERIFY_WITH_TIMEOUT(sender->isFinished(), 15000);
        // result is read only after wait(), so the thread's write to it is complete and visible.
        sender->wait();
        delete sender;
        QCOMPARE(*result, takes ? SingleInstance::HandOver::Taken : SingleInstance::HandOver::Refused);
        QCOMPARE(routed, QList<QUrl>{meeting});
        QCOMPARE(activations.count(), 1);
    }

    void handOverWithNobodyListening()
    {
        // With no server on the path the answer is NoInstance, not Refused.
        QCOMPARE(SingleInstance::handOverConfirmed(
                     QUrl(QStringLiteral("https://meet.google.com/abc-defg-hij")), 500),
                 SingleInstance::HandOver::NoInstance);
    }

    void secondLaunchHandsItsLinkToTheFirst()
    {
        QProcess first;
        first.setProcessEnvironment(childEnvironment());
        first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        first.start(QStringLiteral(TAVLO_BINARY), {});
        QVERIFY(first.waitForStarted());
        // On every exit from the slot, including a failed check, the first instance is asked to
        // terminate and killed if it is still running after 10 s.
        auto stopFirst = qScopeGuard([&first] {
            first.terminate();
            if (!first.waitForFinished(10000))
                first.kill();
        });
        // The socket file appearing shows the first instance is listening; a GUI start may take up
        // to 60 s.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(SingleInstance::socketPath()), 60000);

        QProcess second;
        second.setProcessEnvironment(childEnvironment());
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        second.start(QStringLiteral(TAVLO_BINARY), {QStringLiteral("tavlo://join/abc-defg-hij")});
        // The second launch must hand over its link and exit with code 0.
        QVERIFY(second.waitForFinished(60000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);

        // The handed-over link is observed through the first instance's settings file; the tavlo
        // join link must end up there as the https meeting address with the same code.
        auto lastDestination = [this] {
            QFile file(m_dirs.settingsFile());
            if (!file.open(QIODevice::ReadOnly))
                return QString();
            return QJsonDocument::fromJson(file.readAll()).object().value(u"lastDestination"_s).toString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(lastDestination(), u"https://meet.google.com/abc-defg-hij"_s, 30000);
        // The first instance is still running, so the second launch did not replace it.
        QCOMPARE(first.state(), QProcess::Running);
    }
};

int main(int argc, char *argv[])
{
    // The child check comes before the QCoreApplication below because runForeignListener creates
    // its own.
    if (qEnvironmentVariableIsSet(ForeignListenerVariable))
        return runForeignListener(argc, argv);
    QCoreApplication app(argc, argv);
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_singleinstance.moc"
