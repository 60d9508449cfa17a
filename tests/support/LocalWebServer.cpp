/*
 * Answers each request from a table of handlers keyed by lower-cased host and path. respondTo
 * records every request and emits requestSeen before it looks for a handler: first the exact host,
 * then "*". handleRequest turns the handler's Response into one of three outcomes: an aborted
 * connection, silence, or a written answer. A request with no handler makes handleRequest return
 * false, so the base server calls missingHandler, which answers 404. The port and the https flag
 * set while listening are what origin and hostResolverRules build on.
 */
#include "support/LocalWebServer.h"

#include "support/HttpServerCompat.h"

#include <QFile>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpSocket>

namespace Tavlo::Test {

namespace {
// Only the host is lower-cased, and the path stays case-sensitive: "Meet.Example" with "/a" gives
// "meet.example /a". "*" is left as it is.
QString key(const QString &host, const QString &path)
{
    return host.toLower() + QLatin1Char(' ') + path;
}
} // namespace

LocalWebServer::LocalWebServer(QObject *parent) : QAbstractHttpServer(parent) {}

LocalWebServer::~LocalWebServer() = default;

bool LocalWebServer::listenHttp()
{
    m_port = listenOnLoopback(*this);
    return m_port != 0;
}

bool LocalWebServer::listenHttps(QString *error)
{
    const auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    // The key and certificate files live in m_certDir, which is kept for as long as the server
    // exists.
    m_certDir = std::make_unique<QTemporaryDir>();
    if (!m_certDir->isValid())
        return fail(QStringLiteral("no temporary folder"));
    const QString keyPath = m_certDir->filePath(QStringLiteral("key.pem"));
    const QString certPath = m_certDir->filePath(QStringLiteral("cert.pem"));
    QProcess openssl;
    // This makes a self-signed RSA 2048 certificate that is valid for 2 days. Because of -nodes,
    // the key is written without a passphrase, so QSslKey can read it without one.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), keyPath,
                   QStringLiteral("-out"), certPath, QStringLiteral("-days"), QStringLiteral("2"),
                   QStringLiteral("-subj"), QStringLiteral("/CN=tavlo-test.localhost")});
    // A tool that cannot be started or does not end within 60 s also lands here, with whatever it
    // wrote to stderr.
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0)
        return fail(QStringLiteral("openssl could not make a certificate: ") +
                    QString::fromLocal8Bit(openssl.readAllStandardError()));
    QFile keyFile(keyPath);
    QFile certFile(certPath);
    if (!keyFile.open(QIODevice::ReadOnly) || !certFile.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("certificate files missing"));
    const QSslKey privateKey(&keyFile, QSsl::Rsa, QSsl::Pem);
    const QSslCertificate certificate(&certFile, QSsl::Pem);
    if (privateKey.isNull() || certificate.isNull())
        return fail(QStringLiteral("certificate files unreadable"));
    m_https = true;
    m_port = listenOnLoopbackTls(*this, certificate, privateKey);
    if (m_port == 0)
        return fail(QStringLiteral("cannot listen on 127.0.0.1"));
    return true;
}

QString LocalWebServer::origin(const QString &host) const
{
    return QStringLiteral("%1://%2:%3")
        .arg(m_https ? QStringLiteral("https") : QStringLiteral("http"), host, QString::number(m_port));
}

void LocalWebServer::setPage(const QString &host, const QString &path, const QByteArray &html)
{
    // The page is copied into the handler. Status 200 and the HTML content type come from
    // Response's defaults.
    setHandler(host, path, [html](const QHttpServerRequest &) {
        Response response;
        response.body = html;
        return response;
    });
}

void LocalWebServer::setHandler(const QString &host, const QString &path, Handler handler)
{
    // insert replaces any earlier handler for the same host and path.
    m_handlers.insert(key(host, path), std::move(handler));
}

void LocalWebServer::setRedirect(const QString &host, const QString &path, const QByteArray &location)
{
    setHandler(host, path, [location](const QHttpServerRequest &) {
        Response response;
        // The redirect has an empty body, and its only extra header field is Location.
        response.status = 302;
        response.headers.append({QByteArray("Location"), location});
        return response;
    });
}

int LocalWebServer::requestCount(const QString &host, const QString &path) const
{
    int count = 0;
    for (const Seen &seen : m_requests) {
        // Host "*" counts requests to every host. Other hosts are compared lower-cased, which
        // matches hostOf, and the path must match exactly.
        if ((host == QLatin1String("*") || seen.host == host.toLower()) && seen.path == path)
            ++count;
    }
    return count;
}

QString LocalWebServer::hostResolverRules(const QStringList &hosts) const
{
    QStringList rules;
    for (const QString &host : hosts)
        rules << QStringLiteral("MAP %1 127.0.0.1:%2").arg(host).arg(m_port);
    return rules.join(QLatin1Char(','));
}

QByteArray LocalWebServer::header(const QHttpServerRequest &request, const QByteArray &name)
{
    const HttpHeaderList headers = requestHeaders(request);
    for (const auto &[headerName, value] : headers) {
        // The name is compared case-insensitively and the first matching field wins. An absent
        // field gives an empty array.
        if (headerName.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QString LocalWebServer::hostOf(const QHttpServerRequest &request)
{
    QString host = QString::fromLatin1(header(request, "Host")).toLower();
    const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
    // The port is cut off: "Meet.Example:8443" gives "meet.example". A bracketed IPv6 host with no
    // port, such as "[::1]", ends with ']' and is kept whole. "[::1]:8080" gives "[::1]". A
    // missing Host header gives an empty host.
    if (colon > 0 && !host.endsWith(QLatin1Char(']')))
        host.truncate(colon);
    return host;
}

std::optional<LocalWebServer::Response> LocalWebServer::respondTo(const QHttpServerRequest &request)
{
    const QString host = hostOf(request);
    const QString path = request.url().path();
    // The request is recorded before any handler is looked up, so requests that end in 404 are
    // counted too. The path excludes the query, which is stored apart.
    m_requests.append(Seen{host, path, request.query(), header(request, "User-Agent")});
    Q_EMIT requestSeen(host, path);

    Handler handler = m_handlers.value(key(host, path));
    if (!handler)
        handler = m_handlers.value(key(QStringLiteral("*"), path));
    if (!handler)
        return std::nullopt;
    return handler(request);
}

void LocalWebServer::write(QHttpServerResponder &responder, const Response &response)
{
    // These two fields come first, and the handler's own fields are appended after them without
    // removing duplicates. no-store makes the browser fetch again rather than reuse a cached page.
    HttpHeaderList headers{{"Content-Type", response.contentType}, {"Cache-Control", "no-store"}};
    headers.append(response.headers);
    writeAnswer(responder, response.status, headers, response.body);
}

#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
bool LocalWebServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    const std::optional<Response> response = respondTo(request);
    // Returning false makes the base server fall back to missingHandler.
    if (!response)
        return false;
    if (response->dropConnection) {
        socket->abort();
        return true;
    }
    // No responder is made, so nothing is written and the socket stays open.
    if (response->neverAnswer)
        return true;
    QHttpServerResponder responder = makeResponder(request, socket);
    write(responder, *response);
    return true;
}

void LocalWebServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    makeResponder(request, socket)
        .write(QByteArray("not found"), "text/plain", QHttpServerResponder::StatusCode::NotFound);
}
#else
bool LocalWebServer::handleRequest(const QHttpServerRequest &request, QHttpServerResponder &responder)
{
    const std::optional<Response> response = respondTo(request);
    if (!response)
        return false;
    if (response->dropConnection) {
        // Nothing is written: the request ends with its connection.
        if (QTcpSocket *socket = connectionOf(*this, request))
            socket->abort();
        return true;
    }
    // An answer never written leaves the connection open and waiting.
    if (!response->neverAnswer)
        write(responder, *response);
    return true;
}

void LocalWebServer::missingHandler(const QHttpServerRequest &, QHttpServerResponder &responder)
{
    // Used for every request that has no handler: a plain-text 404.
    responder.write(QByteArray("not found"), "text/plain", QHttpServerResponder::StatusCode::NotFound);
}
#endif

} // namespace Tavlo::Test
