#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace Tavlo {

class GoogleCalendarService;

// Signs in through the user's own browser. Google refuses its consent page
// inside embedded web views, and a consent page in our own view would let the
// app see what the user types, so the authorization URL goes to the browser
// and the provider's redirect comes back to a one-shot HTTP listener on
// 127.0.0.1 (any free port: Google accepts any loopback port for desktop
// clients). The listener takes one request whose state matches this sign-in,
// exchanges its code with the PKCE verifier, answers the browser with a short
// page and closes; it gives up after five minutes. Only one code is ever
// exchanged per sign-in, and its tokens are kept only while the sign-in is
// still wanted. Anything other than the callback (another path, another
// Host than 127.0.0.1:port, a state that is not this sign-in's) gets a 400
// and changes nothing: the real answer may still come. The code is never
// logged.
class LoopbackSignIn final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoopbackSignIn)
    Q_PROPERTY(bool waiting READ isWaiting NOTIFY waitingChanged)

public:
    // Hands the authorization URL to the browser; false when it could not.
    // A browser that fails later is reported with reportBrowserFailed().
    using Opener = std::function<bool(const QUrl &url)>;

    static constexpr std::chrono::milliseconds DefaultTimeout = std::chrono::minutes(5);
    static constexpr char SuccessPageText[] = "Signed in to Tavlo \u2014 you can close this tab";

    LoopbackSignIn(GoogleCalendarService &service, Opener opener, QObject *parent = nullptr);
    ~LoopbackSignIn() override;

    // Starts a sign-in with this client ID, replacing one in progress.
    void start(const QString &clientID);
    // Stops waiting; the browser's later answer finds nobody listening.
    void cancel();

    bool isWaiting() const { return m_waiting; }
    // The address of the sign-in page while waiting, for the user to open
    // by hand when no browser came up; empty otherwise. It carries the
    // sign-in's state, so it is never logged.
    QUrl authorizationUrl() const { return m_waiting ? m_authorizationUrl : QUrl(); }
    // No browser took the sign-in page: the sign-in keeps waiting for the
    // user to open its address by hand, and lastError says so.
    void reportBrowserFailed();
    // The port of the sign-in in progress, 0 when none.
    quint16 port() const;

    // For tests: a shorter wait.
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

Q_SIGNALS:
    void waitingChanged();
    // The sign-in ended: signed in, or not (then the calendar service's
    // lastError says why). A cancelled sign-in ends without this signal.
    void finished(bool signedIn);

private:
    void setWaiting(bool waiting);
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void handleRequest(QTcpSocket *socket, const QByteArray &method, const QByteArray &target);
    void stopListening();
    void fail(const QString &message);
    QUrl m_authorizationUrl;
    void answer(QTcpSocket *socket, int status, const QString &text);

    GoogleCalendarService &m_service;
    Opener m_opener;
    QTcpServer *m_server = nullptr;
    QTimer m_timer;
    std::chrono::milliseconds m_timeout = DefaultTimeout;
    QString m_clientID;
    bool m_waiting = false;
    // A code has been taken and is being exchanged.
    bool m_exchanging = false;
    // Bumped by every start and cancel, so that an exchange answer of an
    // earlier sign-in is recognised as stale.
    quint64 m_generation = 0;
};

} // namespace Tavlo
