#pragma once

#include "core/app/CallCommand.h"

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QUrl>

#include <functional>

class QLocalServer;
class QLocalSocket;

namespace Tavlo {

// Keeps one interactive Tavlo per user. The first instance listens on a
// local socket named from the application identifier; a later one connects,
// hands over its URLs (one per line) and the activation token the desktop
// launched it with (a line "activation-token=<token>"), and exits. A sender
// that ends its message with the line "confirm" gets the answer "taken" or
// "refused" once the links have been routed. A launch with a call command
// sends the line "call-command=<id>" instead and waits for the one-line
// answer ("done" or "no-call"); it does not bring the running instance
// forward.
class SingleInstance final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SingleInstance)

public:
    static constexpr qsizetype MaxMessageBytes = 64 * 1024;
    static constexpr qsizetype MaxUrlBytes = 8 * 1024;
    static constexpr qsizetype MaxActivationTokenBytes = 1024;

    explicit SingleInstance(QObject *parent = nullptr);
    ~SingleInstance() override;

    // <runtime folder>/<identifier>.socket; without a runtime folder of this
    // user's own, <temporary folder>/tavlo-<uid>/<identifier>.socket in a
    // folder only this user can enter. Empty when neither can be had.
    static QString socketPath();

    // Tries to hand the URLs to a running instance. True when one took them.
    // A listener that runs as another user gets nothing. activationToken is
    // the desktop's permission for the running instance to come forward
    // (printable ASCII without spaces; anything else is not sent).
    static bool sendToRunningInstance(const QList<QUrl> &urls, const QString &activationToken,
                                      int timeoutMs = 2000);
    static bool sendToRunningInstance(const QList<QUrl> &urls, int timeoutMs = 2000)
    {
        return sendToRunningInstance(urls, QString(), timeoutMs);
    }

    enum class HandOver
    {
        NoInstance, // nobody of this user listens
        NoAnswer,   // an instance listens but did not answer in time
        Refused,    // the instance could not show the link
        Taken,      // the instance routed the link
    };
    // Hands one link over and waits until the running instance has routed it.
    static HandOver handOverConfirmed(const QUrl &url, int timeoutMs = 3000);

    // Decides whether a handed-over URL was taken; without one every URL
    // counts as taken. urlReceived is emitted either way.
    void setUrlHandler(std::function<bool(const QUrl &)> handler) { m_urlHandler = std::move(handler); }

    enum class CallCommandReply
    {
        Done,       // the running instance carried it out in its call
        NoCall,     // the running instance has no call to act on
        NotRunning, // no instance of this user answered
    };
    // Hands a call command to the running instance and waits for its answer.
    static CallCommandReply sendCallCommand(CallCommand command, int timeoutMs = 2000);

    // Carries out a call command from a later launch; true when a call was
    // there to act on. Without a handler every command gets "no-call".
    void setCallCommandHandler(std::function<bool(CallCommand)> handler)
    {
        m_callCommandHandler = std::move(handler);
    }

    // Whether a desktop's activation token can travel in a message.
    static bool isValidActivationToken(QByteArrayView token);

    // Starts listening; false when another instance already listens or the
    // socket cannot be made.
    bool listen();
    bool isListening() const;

Q_SIGNALS:
    // A URL handed over by a later launch.
    void urlReceived(const QUrl &url);
    // A later launch asked this instance to come forward; activationToken
    // is the one the desktop launched it with, or empty.
    void activationRequested(const QString &activationToken);

private:
    void acceptConnections();
    void readFrom(QLocalSocket *socket);
    void finish(QLocalSocket *socket);
    void answerCallCommands(QLocalSocket *socket, QByteArray &buffer);
    // Emits what a message carries; whether its URLs were all taken. A
    // message that carried a call command and no link raises no window.
    bool deliver(const QByteArray &message, bool carriedCallCommand);

    QLocalServer *m_server = nullptr;
    QHash<QLocalSocket *, QByteArray> m_buffers;
    std::function<bool(const QUrl &)> m_urlHandler;
    // Connections that carried a call command: they never raise the window.
    QSet<QLocalSocket *> m_commandSockets;
    std::function<bool(CallCommand)> m_callCommandHandler;
};

} // namespace Tavlo
