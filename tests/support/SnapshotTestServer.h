#pragma once

#include <QByteArray>
#include <QHttpServer>
#include <QList>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace Tavlo::Test {

// Serves fixed HTML pages on 127.0.0.1 for the diagnostic modes to load, and
// offers a second address that accepts connections and never answers, for a
// page that never arrives.
class SnapshotTestServer final
{
public:
    SnapshotTestServer() = default;
    SnapshotTestServer(const SnapshotTestServer &) = delete;
    SnapshotTestServer &operator=(const SnapshotTestServer &) = delete;

    // Pages must be added before listen().
    void addPage(const QString &path, const QByteArray &html);
    bool listen();

    QUrl url(const QString &path) const;
    // An address on the silent server.
    QUrl silentUrl(const QString &path) const;

    // The User-Agent header of every request served so far, in order.
    QList<QByteArray> userAgents() const { return m_userAgents; }

private:
    QHttpServer m_http;
    QTcpServer m_silent;
    QList<QTcpSocket *> m_silentConnections;
    quint16 m_port = 0;
    QList<QByteArray> m_userAgents;
};

} // namespace Tavlo::Test
