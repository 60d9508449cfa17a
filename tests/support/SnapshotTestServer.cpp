#include "support/SnapshotTestServer.h"

#include "support/HttpServerCompat.h"

#include <QHttpServerRequest>
#include <QHttpServerResponse>

namespace Tavlo::Test {

void SnapshotTestServer::addPage(const QString &path, const QByteArray &html)
{
    m_http.route(path, [this, html](const QHttpServerRequest &request) {
        // Records the User-Agent of each request this route serves.
        m_userAgents << request.value("User-Agent");
        return QHttpServerResponse(QByteArrayLiteral("text/html; charset=utf-8"), html);
    });
}

bool SnapshotTestServer::listen()
{
    m_port = listenOnLoopback(m_http);
    // The silent server also gets a free port, since no port is given.
    if (m_port == 0 || !m_silent.listen(QHostAddress::LocalHost))
        return false;
    // Connections are kept open (and so unanswered) until the server goes.
    QObject::connect(&m_silent, &QTcpServer::newConnection, &m_silent, [this] {
        while (QTcpSocket *socket = m_silent.nextPendingConnection())
            m_silentConnections << socket;
    });
    return true;
}

QUrl SnapshotTestServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path));
}

QUrl SnapshotTestServer::silentUrl(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_silent.serverPort()).arg(path));
}

} // namespace Tavlo::Test
