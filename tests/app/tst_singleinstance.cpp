#include "core/app/SingleInstance.h"
#include "support/TempUserDirs.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Tavlo;
using namespace Qt::StringLiterals;

class TestSingleInstance : public QObject
{
    Q_OBJECT

private:
    Test::TempUserDirs m_dirs;

    // Sends raw bytes the way another launch would, without waiting on this thread.
    static void sendRaw(const QByteArray &bytes)
    {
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

        sendRaw("tavlo://join/abc-defg-hij\nnot a url at all\n\nhttps://meet.google.com/xyz-abcd-efg\n");
        QTRY_COMPARE(activations.count(), 1);
        QCOMPARE(urls.count(), 2);
        QCOMPARE(urls.at(0).at(0).toUrl(), QUrl(QStringLiteral("tavlo://join/abc-defg-hij")));
        QCOMPARE(urls.at(1).at(0).toUrl(), QUrl(QStringLiteral("https://meet.google.com/xyz-abcd-efg")));
    }

    void emptyMessageOnlyActivates()
    {
        SingleInstance primary;
        QVERIFY(primary.listen());
        QSignalSpy urls(&primary, &SingleInstance::urlReceived);
        QSignalSpy activations(&primary, &SingleInstance::activationRequested);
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
        QCOMPARE(QFile::permissions(SingleInstance::socketPath()) & groupOrOther, QFileDevice::Permissions());
        SingleInstance secondary;
        QVERIFY(!secondary.listen());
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
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, path.constData(), sizeof(address.sun_path));
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
        ::close(fd);
        QVERIFY(QFile::exists(QString::fromLocal8Bit(path)));

        SingleInstance primary;
        QVERIFY(primary.listen());
        QVERIFY(SingleInstance::sendToRunningInstance({}));
    }

    void secondLaunchHandsItsLinkToTheFirst()
    {
        QProcess first;
        first.setProcessEnvironment(childEnvironment());
        first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        first.start(QStringLiteral(TAVLO_BINARY), {});
        QVERIFY(first.waitForStarted());
        auto stopFirst = qScopeGuard([&first] {
            first.terminate();
            if (!first.waitForFinished(10000))
                first.kill();
        });
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(SingleInstance::socketPath()), 60000);

        QProcess second;
        second.setProcessEnvironment(childEnvironment());
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        second.start(QStringLiteral(TAVLO_BINARY), {QStringLiteral("tavlo://join/abc-defg-hij")});
        QVERIFY(second.waitForFinished(60000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);

        auto lastDestination = [this] {
            QFile file(m_dirs.settingsFile());
            if (!file.open(QIODevice::ReadOnly))
                return QString();
            return QJsonDocument::fromJson(file.readAll()).object().value(u"lastDestination"_s).toString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(lastDestination(), u"https://meet.google.com/abc-defg-hij"_s, 30000);
        QCOMPARE(first.state(), QProcess::Running);
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
