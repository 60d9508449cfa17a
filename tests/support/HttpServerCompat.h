#pragma once

#include <QByteArray>
#include <QList>

#include <utility>

class QAbstractHttpServer;
class QHttpServerRequest;
class QHttpServerResponder;
class QSslCertificate;
class QSslKey;
class QTcpSocket;

namespace Tavlo::Test {

// Qt HTTP Server changed how a server listens, reads header fields and writes
// answers between Qt 6.4 and Qt 6.8; the test servers go through these
// functions, which know both.

using HttpHeaderList = QList<std::pair<QByteArray, QByteArray>>;

// Listens on 127.0.0.1 on a free port: the port, or 0 when that fails.
quint16 listenOnLoopback(QAbstractHttpServer &server);
// The same over TLS, presenting this certificate.
quint16 listenOnLoopbackTls(QAbstractHttpServer &server, const QSslCertificate &certificate,
                            const QSslKey &privateKey);

// The request's header fields in the order they came.
HttpHeaderList requestHeaders(const QHttpServerRequest &request);

// Writes a whole answer. Content-Length comes from the body; the given
// fields must not name it.
void writeAnswer(QHttpServerResponder &responder, int status, const HttpHeaderList &headers,
                 const QByteArray &body);

#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
// The connection a request came on, among the server's own: from Qt 6.5 a
// server hands requests over without their socket.
QTcpSocket *connectionOf(const QAbstractHttpServer &server, const QHttpServerRequest &request);
#endif

} // namespace Tavlo::Test
