#include "support/FakeGoogleProvider.h"

#include "support/HttpServerCompat.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QUrlQuery>

namespace Tavlo::Test {

namespace {
QString responseKey(const QByteArray &method, const QString &path)
{
    return QString::fromLatin1(method) + u' ' + path;
}

QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    default:
        return "OTHER";
    }
}

QList<std::pair<QString, QString>> decodePairs(const QByteArray &encoded)
{
    QList<std::pair<QString, QString>> pairs;
    if (encoded.isEmpty())
        return pairs;
    const QList<QByteArray> pieces = encoded.split('&');
    for (const QByteArray &piece : pieces) {
        const qsizetype equals = piece.indexOf('=');
        const QByteArray name = equals < 0 ? piece : piece.left(equals);
        const QByteArray value = equals < 0 ? QByteArray() : piece.mid(equals + 1);
        pairs.append({QString::fromUtf8(QByteArray::fromPercentEncoding(name)),
                      QString::fromUtf8(QByteArray::fromPercentEncoding(value))});
    }
    return pairs;
}
} // namespace

QByteArray FakeGoogleProvider::Request::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QList<std::pair<QString, QString>> FakeGoogleProvider::Request::queryItems() const
{
    return decodePairs(rawQuery);
}

QList<std::pair<QString, QString>> FakeGoogleProvider::Request::formFields() const
{
    return decodePairs(body);
}

FakeGoogleProvider::FakeGoogleProvider(QObject *parent) : QAbstractHttpServer(parent) {}

bool FakeGoogleProvider::start()
{
    m_port = listenOnLoopback(*this);
    return m_port != 0;
}

QUrl FakeGoogleProvider::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

GoogleEndpoints FakeGoogleProvider::endpoints() const
{
    const QString base = baseUrl().toString();
    GoogleEndpoints endpoints;
    endpoints.auth = base + QStringLiteral("/o/oauth2/v2/auth");
    endpoints.token = base + tokenPath();
    endpoints.calendarApiBase = base + QStringLiteral("/calendar/v3/calendars/");
    return endpoints;
}

void FakeGoogleProvider::setResponse(const QByteArray &method, const QString &path, Response response)
{
    m_responses.insert(responseKey(method, path), std::move(response));
}

QList<FakeGoogleProvider::Request> FakeGoogleProvider::requests(const QByteArray &method,
                                                                const QString &path) const
{
    QList<Request> matching;
    for (const Request &request : m_requests) {
        if (request.method == method && request.path == path)
            matching.append(request);
    }
    return matching;
}

FakeGoogleProvider::Response FakeGoogleProvider::respondTo(const QHttpServerRequest &request)
{
    Request recorded;
    recorded.method = methodName(request.method());
    const QUrl url = request.url();
    recorded.path = url.path(QUrl::FullyDecoded);
    recorded.rawPath = url.path(QUrl::FullyEncoded).toLatin1();
    recorded.hasQuery = url.hasQuery();
    recorded.rawQuery = url.query(QUrl::FullyEncoded).toLatin1();
    recorded.headers = requestHeaders(request);
    recorded.body = request.body();
    m_requests.append(recorded);

    const Response response =
        m_responses.value(responseKey(recorded.method, recorded.path),
                          Response{404, QByteArrayLiteral("no answer set"), "text/plain"});
    Q_EMIT requestReceived();
    return response;
}

void FakeGoogleProvider::write(QHttpServerResponder &responder, const Response &response)
{
    HttpHeaderList headers{{QByteArrayLiteral("Content-Type"), response.contentType}};
    headers.append(response.headers);
    writeAnswer(responder, response.status, headers, response.body);
}

#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
bool FakeGoogleProvider::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    QHttpServerResponder responder = makeResponder(request, socket);
    write(responder, respondTo(request));
    return true;
}

void FakeGoogleProvider::missingHandler(const QHttpServerRequest &, QTcpSocket *) {}
#else
bool FakeGoogleProvider::handleRequest(const QHttpServerRequest &request, QHttpServerResponder &responder)
{
    write(responder, respondTo(request));
    return true;
}

void FakeGoogleProvider::missingHandler(const QHttpServerRequest &, QHttpServerResponder &) {}
#endif

} // namespace Tavlo::Test
