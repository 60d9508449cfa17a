/*
 * Wraps the Qt HTTP Server calls whose form differs by Qt version, chosen at compile time. Before
 * Qt 6.8 a server sets up TLS and listens itself, and an answer is written piece by piece; from
 * 6.8 a listening QTcpServer or QSslServer is bound to it, and an answer goes out in one write.
 * Both listening paths give the port, or 0 on failure.
 */
#include "support/HttpServerCompat.h"

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>

namespace Tavlo::Test {

namespace {
// Works from Qt 6.4 on; Qt 6.8 has no other way.
quint16 bindListening(QAbstractHttpServer &server, QTcpServer *tcp)
{
    // Port 0 lets the system pick a free port. On failure the unbound server is deleted at once,
    // so it does not stay on as a child of the HTTP server.
    if (!tcp->listen(QHostAddress::LocalHost, 0)) {
        delete tcp;
        return 0;
    }
    // The server is bound only once it listens, so serverPort() then gives the port the system
    // chose.
    server.bind(tcp);
    return tcp->serverPort();
}
} // namespace

quint16 listenOnLoopback(QAbstractHttpServer &server)
{
    return bindListening(server, new QTcpServer(&server));
}

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)

quint16 listenOnLoopbackTls(QAbstractHttpServer &server, const QSslCertificate &certificate,
                            const QSslKey &privateKey)
{
    auto *tls = new QSslServer(&server);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate);
    configuration.setPrivateKey(privateKey);
    tls->setSslConfiguration(configuration);
    return bindListening(server, tls);
}

HttpHeaderList requestHeaders(const QHttpServerRequest &request)
{
    return request.headers().toListOfPairs();
}

void writeAnswer(QHttpServerResponder &responder, int status, const HttpHeaderList &headers,
                 const QByteArray &body)
{
    QHttpHeaders fields;
    for (const auto &[name, value] : headers)
        fields.append(name, value);
    responder.write(body, fields, static_cast<QHttpServerResponder::StatusCode>(status));
}

#else

quint16 listenOnLoopbackTls(QAbstractHttpServer &server, const QSslCertificate &certificate,
                            const QSslKey &privateKey)
{
    server.sslSetup(certificate, privateKey);
    return server.listen(QHostAddress::LocalHost, 0);
}

HttpHeaderList requestHeaders(const QHttpServerRequest &request)
{
    return request.headers();
}

void writeAnswer(QHttpServerResponder &responder, int status, const HttpHeaderList &headers,
                 const QByteArray &body)
{
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(status));
    for (const auto &[name, value] : headers)
        responder.writeHeader(name, value);
    // Content-Length is taken from the body: a 9-byte body "not found" gets "9".
    responder.writeHeader(QByteArrayLiteral("Content-Length"), QByteArray::number(body.size()));
    responder.writeBody(body);
}

#endif

#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
QTcpSocket *connectionOf(const QAbstractHttpServer &server, const QHttpServerRequest &request)
{
    // findChildren searches recursively, so sockets under a bound QTcpServer are found too. A
    // socket matches when its peer port and address are the request's; if none matches, nullptr is
    // returned.
    const QList<QTcpSocket *> sockets = server.findChildren<QTcpSocket *>();
    for (QTcpSocket *socket : sockets) {
        if (socket->peerPort() == request.remotePort() && socket->peerAddress() == request.remoteAddress())
            return socket;
    }
    return nullptr;
}
#endif

} // namespace Tavlo::Test
