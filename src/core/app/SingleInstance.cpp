#include "core/app/SingleInstance.h"

#include "core/app/AppInfo.h"
#include "core/platform/PeerCredentials.h"
#include "core/platform/PrivateFolder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <unistd.h>

Q_LOGGING_CATEGORY(lcInstance, "tavlo.instance")

namespace Tavlo {
namespace {
// Not a URL (no scheme), so an instance that predates it drops the line.
constexpr char ActivationTokenPrefix[] = "activation-token=";
// The last line of a message whose sender waits for the answer; also not a URL.
constexpr char ConfirmLine[] = "confirm";
constexpr char TakenAnswer[] = "taken\n";
constexpr char RefusedAnswer[] = "refused\n";

bool asksForConfirmation(const QByteArray &buffer)
{
    const QByteArray last = QByteArray(ConfirmLine) + '\n';
    return buffer == last || buffer.endsWith('\n' + last);
}
constexpr char CallCommandPrefix[] = "call-command=";
constexpr char CallCommandDone[] = "done";
constexpr char CallCommandNoCall[] = "no-call";

void restrictToOwner(const QString &path)
{
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
} // namespace

bool SingleInstance::isValidActivationToken(QByteArrayView token)
{
    if (token.isEmpty() || token.size() > MaxActivationTokenBytes)
        return false;
    for (const char c : token) {
        if (c < 0x21 || c > 0x7e)
            return false;
    }
    return true;
}

SingleInstance::SingleInstance(QObject *parent) : QObject(parent) {}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

QString SingleInstance::socketPath()
{
    // Qt hands out the runtime folder only when it is this user's own (it
    // makes $TMPDIR/runtime-<user> without XDG_RUNTIME_DIR).
    const QString runtimeDir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtimeDir.isEmpty())
        return runtimeDir + u'/' + AppInfo::appIdentifier() + QStringLiteral(".socket");
    // Otherwise a folder of our own in the shared temporary folder: a socket
    // name there directly could be taken first by any other local user.
    const QString folder = QDir::tempPath() + QStringLiteral("/tavlo-") + QString::number(getuid());
    if (!Platform::ensurePrivateFolder(folder)) {
        qCWarning(lcInstance,
                  "no private folder for the single-instance socket (%s belongs to someone else?)",
                  qUtf8Printable(folder));
        return {};
    }
    return folder + u'/' + AppInfo::appIdentifier() + QStringLiteral(".socket");
}

namespace {

// Connects to the running instance of this user; false when there is none
// (or it is another user's).
bool connectToRunningInstance(QLocalSocket &socket, int timeoutMs)
{
    const QString path = SingleInstance::socketPath();
    if (path.isEmpty())
        return false;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    // The links may carry meeting codes: only a Tavlo of this same user gets
    // them, whoever else may be listening.
    if (!Platform::peerIsSameUser(socket.socketDescriptor())) {
        qCWarning(lcInstance, "the process listening on %s is another user's; handed it nothing",
                  qUtf8Printable(path));
        socket.abort();
        return false;
    }
    return true;
}

QByteArray messageFor(const QList<QUrl> &urls, const QString &activationToken)
{
    QByteArray message;
    for (const QUrl &url : urls)
        message += url.toEncoded() + '\n';
    const QByteArray token = activationToken.toUtf8();
    if (SingleInstance::isValidActivationToken(token))
        message += ActivationTokenPrefix + token + '\n';
    else if (!token.isEmpty())
        qCWarning(lcInstance,
                  "the activation token this launch was given is malformed; handed over without it");
    return message;
}

} // namespace

bool SingleInstance::sendToRunningInstance(const QList<QUrl> &urls, const QString &activationToken,
                                           int timeoutMs)
{
    QLocalSocket socket;
    if (!connectToRunningInstance(socket, timeoutMs))
        return false;
    const QByteArray message = messageFor(urls, activationToken);
    socket.write(message);
    if (!message.isEmpty() && !socket.waitForBytesWritten(timeoutMs))
        return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return true;
}

SingleInstance::HandOver SingleInstance::handOverConfirmed(const QUrl &url, int timeoutMs)
{
    QLocalSocket socket;
    if (!connectToRunningInstance(socket, timeoutMs))
        return HandOver::NoInstance;
    socket.write(messageFor({url}, QString()) + ConfirmLine + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return HandOver::NoAnswer;
    QDeadlineTimer deadline(timeoutMs);
    while (!socket.canReadLine()) {
        if (socket.state() != QLocalSocket::ConnectedState || deadline.hasExpired() ||
            (!socket.waitForReadyRead(int(deadline.remainingTime())) && !socket.canReadLine()))
            return HandOver::NoAnswer;
    }
    const QByteArray answer = socket.readLine(64);
    socket.disconnectFromServer();
    if (answer == TakenAnswer)
        return HandOver::Taken;
    if (answer == RefusedAnswer)
        return HandOver::Refused;
    return HandOver::NoAnswer;
}

SingleInstance::CallCommandReply SingleInstance::sendCallCommand(CallCommand command, int timeoutMs)
{
    const QString path = socketPath();
    if (path.isEmpty())
        return CallCommandReply::NotRunning;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs))
        return CallCommandReply::NotRunning;
    if (!Platform::peerIsSameUser(socket.socketDescriptor())) {
        qCWarning(lcInstance, "the process listening on %s is another user's; handed it nothing",
                  qUtf8Printable(path));
        socket.abort();
        return CallCommandReply::NotRunning;
    }
    socket.write(CallCommandPrefix + callCommandId(command).toString().toLatin1() + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return CallCommandReply::NotRunning;
    // The answer comes at once: the command is carried out in the page after
    // it, and the page's state shows in Tavlo when it has changed.
    QByteArray answer;
    while (!answer.contains('\n') && socket.waitForReadyRead(timeoutMs))
        answer += socket.readAll();
    socket.abort();
    const QByteArray line = answer.left(answer.indexOf('\n')).trimmed();
    if (line == CallCommandDone)
        return CallCommandReply::Done;
    if (line == CallCommandNoCall)
        return CallCommandReply::NoCall;
    // A Tavlo that predates call commands drops the line and never answers.
    qCWarning(lcInstance, "the running Tavlo did not answer the call command");
    return CallCommandReply::NotRunning;
}

bool SingleInstance::isListening() const
{
    return m_server && m_server->isListening();
}

bool SingleInstance::listen()
{
    const QString path = socketPath();
    if (path.isEmpty())
        return false;
    if (!m_server) {
        // No socket options: with them Qt binds elsewhere and renames over the
        // path, which would silently take the socket from a running instance.
        // Access is limited by the private runtime folder, the file mode set
        // below and the peer check on every connection.
        m_server = new QLocalServer(this);
        connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    }
    if (m_server->listen(path)) {
        restrictToOwner(path);
        return true;
    }
    if (m_server->serverError() != QAbstractSocket::AddressInUseError) {
        qCWarning(lcInstance, "cannot listen on %s: %s", qUtf8Printable(path),
                  qUtf8Printable(m_server->errorString()));
        return false;
    }
    // Someone of this user answers: that is the running instance.
    QLocalSocket probe;
    probe.connectToServer(path);
    if (probe.waitForConnected(1000)) {
        const bool sameUser = Platform::peerIsSameUser(probe.socketDescriptor());
        probe.abort();
        if (sameUser)
            return false;
        // Another user's listener has no business in this user's folder.
        qCWarning(lcInstance, "replaced a socket of another user at %s", qUtf8Printable(path));
    }
    // Nobody answers: a socket left behind by a Tavlo that did not exit cleanly.
    QLocalServer::removeServer(path);
    if (m_server->listen(path)) {
        restrictToOwner(path);
        return true;
    }
    qCWarning(lcInstance, "cannot listen on %s: %s", qUtf8Printable(path),
              qUtf8Printable(m_server->errorString()));
    return false;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        if (!Platform::peerIsSameUser(socket->socketDescriptor())) {
            qCWarning(lcInstance, "refused a connection from another user");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        m_buffers.insert(socket, {});
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { finish(socket); });
        if (socket->bytesAvailable() > 0)
            readFrom(socket);
    }
}

void SingleInstance::readFrom(QLocalSocket *socket)
{
    auto it = m_buffers.find(socket);
    if (it == m_buffers.end())
        return;
    it->append(socket->readAll());
    if (it->size() > MaxMessageBytes) {
        qCWarning(lcInstance, "dropped an oversized message (%lld bytes) from another launch",
                  static_cast<long long>(it->size()));
        m_buffers.erase(it);
        m_commandSockets.remove(socket);
        socket->abort();
        socket->deleteLater();
        return;
    }
    answerCallCommands(socket, *it);
    if (!asksForConfirmation(*it))
        return;
    // The sender waits to hear whether its link was taken.
    const QByteArray message = *it;
    m_buffers.erase(it);
    const bool taken = deliver(message, m_commandSockets.remove(socket));
    socket->write(taken ? TakenAnswer : RefusedAnswer);
    socket->disconnectFromServer();
}

void SingleInstance::answerCallCommands(QLocalSocket *socket, QByteArray &buffer)
{
    // A call command waits for its answer on the open connection, so it is
    // answered as soon as its line is complete; other lines wait for the end.
    while (buffer.startsWith(CallCommandPrefix) && buffer.contains('\n')) {
        const qsizetype end = buffer.indexOf('\n');
        const QByteArray id =
            buffer
                .mid(qsizetype(sizeof(CallCommandPrefix) - 1), end - qsizetype(sizeof(CallCommandPrefix) - 1))
                .trimmed();
        buffer.remove(0, end + 1);
        m_commandSockets.insert(socket);
        const std::optional<CallCommand> command = callCommandFromId(QString::fromLatin1(id));
        if (!command) {
            qCWarning(lcInstance, "dropped an unknown call command from another launch");
            socket->write(QByteArray(CallCommandNoCall) + '\n');
            continue;
        }
        const bool done = m_callCommandHandler && m_callCommandHandler(*command);
        socket->write(QByteArray(done ? CallCommandDone : CallCommandNoCall) + '\n');
        socket->flush();
    }
}

void SingleInstance::finish(QLocalSocket *socket)
{
    auto it = m_buffers.find(socket);
    if (it == m_buffers.end()) {
        // Answered already (or dropped): only the socket is left.
        m_commandSockets.remove(socket);
        socket->deleteLater();
        return;
    }
    it->append(socket->readAll());
    answerCallCommands(socket, *it);
    const QByteArray message = *it;
    m_buffers.erase(it);
    const bool carriedCallCommand = m_commandSockets.remove(socket);
    socket->deleteLater();
    if (message.size() > MaxMessageBytes) {
        qCWarning(lcInstance, "dropped an oversized message (%lld bytes) from another launch",
                  static_cast<long long>(message.size()));
        return;
    }
    deliver(message, carriedCallCommand);
}

bool SingleInstance::deliver(const QByteArray &message, bool carriedCallCommand)
{
    QList<QUrl> urls;
    QString activationToken;
    for (const QByteArray &rawLine : message.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty() || line == ConfirmLine)
            continue;
        if (line.startsWith(ActivationTokenPrefix)) {
            const QByteArray token = line.mid(qsizetype(sizeof(ActivationTokenPrefix) - 1));
            if (isValidActivationToken(token))
                activationToken = QString::fromLatin1(token);
            else
                qCWarning(lcInstance, "dropped a malformed activation token from another launch");
            continue;
        }
        if (line.size() > MaxUrlBytes) {
            qCWarning(lcInstance, "dropped an oversized URL (%lld bytes) from another launch",
                      static_cast<long long>(line.size()));
            continue;
        }
        const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
        if (!url.isValid() || url.scheme().isEmpty()) {
            qCWarning(lcInstance, "dropped a message from another launch that is not a URL");
            continue;
        }
        urls << url;
    }
    bool taken = !urls.isEmpty();
    for (const QUrl &url : urls) {
        if (m_urlHandler)
            taken = m_urlHandler(url) && taken;
        Q_EMIT urlReceived(url);
    }
    // A call command is meant for the call, wherever the user is working:
    // the window stays where it is.
    if (carriedCallCommand && urls.isEmpty())
        return taken;
    Q_EMIT activationRequested(activationToken);
    return taken;
}

} // namespace Tavlo
