#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <optional>

namespace Tavlo::Test {

// A small web server on 127.0.0.1 that stands in for Meet, Calendar and the
// sign-in pages in web engine tests. Pages are registered per host name (the
// Host header, so one server can play several sites when the engine maps
// their names to it) and path. Every request is recorded.
class LocalWebServer final : public QAbstractHttpServer
{
    Q_OBJECT

public:
    struct Response
    {
        int status = 200;
        QByteArray contentType = "text/html; charset=utf-8";
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        // Close the connection without answering: the browser sees a failed
        // load.
        bool dropConnection = false;
        // Never answer: the browser waits until it gives up.
        bool neverAnswer = false;
    };

    struct Seen
    {
        QString host;
        QString path;
        QUrlQuery query;
        QByteArray userAgent;
    };

    using Handler = std::function<Response(const QHttpServerRequest &request)>;

    explicit LocalWebServer(QObject *parent = nullptr);
    ~LocalWebServer() override;

    // Plain HTTP on 127.0.0.1, any free port.
    bool listenHttp();
    // HTTPS on 127.0.0.1 with a self-signed certificate made for this run
    // (needs the openssl tool). Browsers accept it only when told to.
    bool listenHttps(QString *error = nullptr);

    quint16 port() const { return m_port; }
    bool isHttps() const { return m_https; }
    QString origin(const QString &host = QStringLiteral("127.0.0.1")) const;

    // Host "*" answers for every host.
    void setPage(const QString &host, const QString &path, const QByteArray &html);
    void setHandler(const QString &host, const QString &path, Handler handler);
    void setRedirect(const QString &host, const QString &path, const QByteArray &location);

    QList<Seen> requests() const { return m_requests; }
    int requestCount(const QString &host, const QString &path) const;
    void clearRequests() { m_requests.clear(); }

    // A value for Chromium's --host-resolver-rules that sends these hosts to
    // this server, whatever port a URL names.
    QString hostResolverRules(const QStringList &hosts) const;

Q_SIGNALS:
    void requestSeen(const QString &host, const QString &path);

protected:
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;
#else
    bool handleRequest(const QHttpServerRequest &request, QHttpServerResponder &responder) override;
    void missingHandler(const QHttpServerRequest &request, QHttpServerResponder &responder) override;
#endif

private:
    // Records the request; the answer its handler gives, if any.
    std::optional<Response> respondTo(const QHttpServerRequest &request);
    static void write(QHttpServerResponder &responder, const Response &response);
    static QString hostOf(const QHttpServerRequest &request);
    static QByteArray header(const QHttpServerRequest &request, const QByteArray &name);

    quint16 m_port = 0;
    bool m_https = false;
    std::unique_ptr<QTemporaryDir> m_certDir;
    QHash<QString, Handler> m_handlers; // "host path"
    QList<Seen> m_requests;
};

} // namespace Tavlo::Test
