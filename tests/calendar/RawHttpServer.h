#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

namespace Tavlo::Test {

// A server on 127.0.0.1 that answers every request with the same bytes,
// written as they are: for answers no well-behaved HTTP server library would
// send, such as a success status with a body that does not decompress.
class RawHttpServer final : public QTcpServer
{
public:
    RawHttpServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection())
                serve(socket);
        });
    }

    bool start() { return listen(QHostAddress::LocalHost, 0); }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:") + QString::number(serverPort()); }

    void setAnswer(QByteArray bytes) { m_answer = std::move(bytes); }
    int requestCount() const { return m_requests; }

    // A whole answer with the given status line text, headers and body.
    static QByteArray answer(const QByteArray &status, const QByteArray &headers, const QByteArray &body)
    {
        return "HTTP/1.1 " + status + "\r\n" + headers +
               "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }

private:
    void serve(QTcpSocket *socket)
    {
        auto received = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
            received->append(socket->readAll());
            const qsizetype headerEnd = received->indexOf("\r\n\r\n");
            if (headerEnd < 0)
                return;
            // Wait for the whole body the request announces.
            qsizetype bodyLength = 0;
            for (const QByteArray &line : received->left(headerEnd).split('\n')) {
                if (line.toLower().startsWith("content-length:"))
                    bodyLength = line.mid(15).trimmed().toLongLong();
            }
            if (received->size() < headerEnd + 4 + bodyLength)
                return;
            received->clear();
            ++m_requests;
            socket->write(m_answer);
            socket->disconnectFromHost();
        });
    }

    QByteArray m_answer;
    int m_requests = 0;
};

} // namespace Tavlo::Test
