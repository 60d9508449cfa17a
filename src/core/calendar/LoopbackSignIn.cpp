#include "core/calendar/LoopbackSignIn.h"

#include "core/calendar/GoogleCalendarService.h"

#include <QHostAddress>
#include <QLoggingCategory>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

Q_LOGGING_CATEGORY(lcSignIn, "tavlo.calendar.signin")

namespace Tavlo {

namespace {
// A browser's request head is far smaller; anything larger is not one.
constexpr qsizetype MaxRequestHead = 16 * 1024;
constexpr int ConnectionTimeoutMs = 10'000;
} // namespace

LoopbackSignIn::LoopbackSignIn(GoogleCalendarService &service, Opener opener, QObject *parent)
    : QObject(parent), m_service(service), m_opener(std::move(opener))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        qCWarning(lcSignIn, "browser sign-in timed out");
        fail(QStringLiteral(
            "Google sign-in timed out: nothing came back from your browser within 5 minutes."));
    });
}

LoopbackSignIn::~LoopbackSignIn() = default;

quint16 LoopbackSignIn::port() const
{
    return m_server && m_server->isListening() ? m_server->serverPort() : 0;
}

void LoopbackSignIn::setWaiting(bool waiting)
{
    m_waiting = waiting;
    Q_EMIT waitingChanged();
}

void LoopbackSignIn::start(const QString &clientID)
{
    stopListening();
    ++m_generation;
    m_exchanging = false;
    m_clientID = clientID;

    m_server = new QTcpServer(this);
    if (!m_server->listen(QHostAddress::LocalHost, 0)) {
        qCWarning(lcSignIn, "browser sign-in: cannot listen on 127.0.0.1: %s",
                  qPrintable(m_server->errorString()));
        stopListening();
        fail(QStringLiteral("Could not start the Google sign-in: no local port could be opened."));
        return;
    }
    connect(m_server, &QTcpServer::newConnection, this, &LoopbackSignIn::onNewConnection);

    const QString redirectUri = QStringLiteral("http://127.0.0.1:") +
                                QString::number(m_server->serverPort()) + QLatin1String(OAuth::CallbackPath);
    const std::optional<QUrl> url = m_service.authorizationURL(clientID, redirectUri);
    if (!url) {
        stopListening();
        fail(QStringLiteral("Could not build the Google sign-in URL."));
        return;
    }
    m_authorizationUrl = *url;
    qCInfo(lcSignIn, "browser sign-in: waiting on 127.0.0.1:%d", int(m_server->serverPort()));
    m_timer.start(m_timeout);
    setWaiting(true);
    if (!m_opener || !m_opener(*url))
        reportBrowserFailed();
}

void LoopbackSignIn::reportBrowserFailed()
{
    if (!m_waiting)
        return;
    qCWarning(lcSignIn, "browser sign-in: no browser opened the sign-in page");
    m_service.setLastError(QStringLiteral("Your web browser did not open for the Google sign-in. Copy the "
                                          "sign-in link and open it in a browser on this computer."));
}

void LoopbackSignIn::cancel()
{
    ++m_generation;
    m_exchanging = false;
    // An exchange still under way must not sign in after all.
    m_service.abandonSignIn();
    stopListening();
    if (m_waiting)
        setWaiting(false);
}

void LoopbackSignIn::stopListening()
{
    m_timer.stop();
    if (!m_server)
        return;
    m_server->close();
    // Connections still open (a browser waiting for its page) close with it.
    m_server->deleteLater();
    m_server = nullptr;
}

void LoopbackSignIn::fail(const QString &message)
{
    ++m_generation;
    m_exchanging = false;
    m_service.abandonSignIn();
    stopListening();
    m_service.setLastError(message);
    if (m_waiting)
        setWaiting(false);
    Q_EMIT finished(false);
}

void LoopbackSignIn::onNewConnection()
{
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket *socket = m_server->nextPendingConnection();
        // Parented to the server: they go when the sign-in ends.
        auto *deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, socket, &QTcpSocket::abort);
        deadline->start(ConnectionTimeoutMs);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    }
}

void LoopbackSignIn::onReadyRead(QTcpSocket *socket)
{
    if (socket->property("tavloHandled").toBool())
        return;
    // The whole request head: the Host header is checked too.
    const QByteArray head = socket->peek(MaxRequestHead + 1);
    const qsizetype headEnd = head.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        if (head.size() > MaxRequestHead) {
            socket->setProperty("tavloHandled", true);
            answer(socket, 400, QStringLiteral("This is not a request Tavlo understands."));
        }
        return;
    }
    socket->setProperty("tavloHandled", true);
    const QList<QByteArray> lines = head.left(headEnd).split('\n');
    const QList<QByteArray> parts = lines.first().trimmed().split(' ');
    if (parts.size() != 3 || !parts.at(2).startsWith("HTTP/")) {
        answer(socket, 400, QStringLiteral("This is not a request Tavlo understands."));
        return;
    }
    QList<QByteArray> hosts;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare("host", Qt::CaseInsensitive) == 0)
            hosts.append(line.mid(colon + 1).trimmed());
    }
    // The browser names the address it was sent to. Any other name (a web
    // page that rebinds its own name to 127.0.0.1) is not the provider's
    // redirect.
    if (hosts.size() != 1 || hosts.first() != "127.0.0.1:" + QByteArray::number(port())) {
        answer(socket, 400, QStringLiteral("This address only takes Google's sign-in answer."));
        return;
    }
    handleRequest(socket, parts.at(0), parts.at(1));
}

void LoopbackSignIn::handleRequest(QTcpSocket *socket, const QByteArray &method, const QByteArray &target)
{
    const qsizetype queryStart = target.indexOf('?');
    const QByteArray path = queryStart < 0 ? target : target.left(queryStart);
    const QUrl url(QStringLiteral("http://127.0.0.1:") + QString::number(port()) +
                       QString::fromLatin1(target),
                   QUrl::StrictMode);
    // The callback's path exactly, as sent: no prefix, no dot segments.
    if (method != "GET" || path != OAuth::CallbackPath || !url.isValid()) {
        // A browser also asks for /favicon.ico and the like: not the answer.
        answer(socket, 400, QStringLiteral("This address only takes Google's sign-in answer."));
        return;
    }

    qCInfo(lcSignIn, "browser sign-in: redirect received");
    if (m_exchanging) {
        // One code per sign-in: the first callback is being completed.
        answer(socket, 400, QStringLiteral("This sign-in is already being completed in Tavlo."));
        return;
    }
    if (const std::optional<QString> code = m_service.codeFromRedirect(url)) {
        m_exchanging = true;
        stopListening();
        // The page is written after the exchange, which may take longer than
        // a connection is otherwise given.
        socket->setParent(this);
        const auto deadlines = socket->findChildren<QTimer *>();
        for (QTimer *deadline : deadlines)
            deadline->stop();
        const quint64 generation = m_generation;
        QPointer<QTcpSocket> browser(socket);
        m_service.exchangeCode(
            *code, m_clientID, [this, generation, browser](const std::optional<QString> &error) {
                if (generation != m_generation) {
                    if (browser)
                        answer(browser, 400, QStringLiteral("This sign-in was cancelled in Tavlo."));
                    return;
                }
                m_exchanging = false;
                if (error) {
                    qCWarning(lcSignIn, "sign-in failed: %s", qPrintable(*error));
                    if (browser)
                        answer(browser, 400, QStringLiteral("Google sign-in failed: ") + *error);
                    fail(QStringLiteral("Google sign-in failed: ") + *error);
                    return;
                }
                if (browser)
                    answer(browser, 200, QString::fromUtf8(SuccessPageText));
                ++m_generation;
                // Signed in, but perhaps without leave to create events.
                m_service.setLastError(
                    m_service.mayCreateEvents()
                        ? std::nullopt
                        : std::optional(CalendarError::writeAccessNotGranted().description()));
                setWaiting(false);
                Q_EMIT finished(true);
            });
        return;
    }

    // The callback, but not with a code of this sign-in. When it carries this
    // sign-in's state, it is the provider's answer: the user refused consent.
    const QUrlQuery query(url);
    const QString state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    const bool ours = m_service.oauthState() && state == *m_service.oauthState();
    if (ours && query.hasQueryItem(QStringLiteral("error"))) {
        answer(socket, 400, QStringLiteral("Sign-in was cancelled. You can close this tab."));
        fail(QStringLiteral("Google sign-in was cancelled in the browser."));
        return;
    }
    // Anything else (an old sign-in's answer, or someone else knocking on
    // the port) is turned away; the real answer may still come.
    qCWarning(lcSignIn, "browser sign-in: a callback without this sign-in's state was turned away");
    answer(socket, 400, QStringLiteral("This answer does not belong to the sign-in Tavlo started."));
}

void LoopbackSignIn::answer(QTcpSocket *socket, int status, const QString &text)
{
    const QByteArray body = "<!doctype html><html><head><meta charset=\"utf-8\"><title>Tavlo</title>"
                            "<style>body{font:16px sans-serif;margin:3em;}</style></head><body><p>" +
                            text.toHtmlEscaped().toUtf8() + "</p></body></html>\n";
    QByteArray head = status == 200 ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 400 Bad Request\r\n";
    head += "Content-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\nConnection: close\r\n"
            "Content-Length: " +
            QByteArray::number(body.size()) + "\r\n\r\n";
    // Kept until the page is out, even when the listener closes meanwhile.
    socket->setParent(this);
    socket->write(head + body);
    socket->disconnectFromHost();
}

} // namespace Tavlo
