#pragma once

#include "core/calendar/GoogleEndpoints.h"

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include <utility>

namespace Tavlo::Test {

// A stand-in for Google's token endpoint and Calendar API that speaks real
// HTTP on 127.0.0.1, answers with what a test sets, and records every request
// it receives.
class FakeGoogleProvider final : public QAbstractHttpServer
{
    Q_OBJECT

public:
    struct Request
    {
        QByteArray method;
        QString path;        // decoded
        QByteArray rawPath;  // as sent
        QByteArray rawQuery; // as sent, without "?"; empty when there is none
        bool hasQuery = false;
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;

        QByteArray header(const QByteArray &name) const;
        // The query's items, decoded, in order.
        QList<std::pair<QString, QString>> queryItems() const;
        // The form body's fields, decoded, in order.
        QList<std::pair<QString, QString>> formFields() const;
    };

    struct Response
    {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        QList<std::pair<QByteArray, QByteArray>> headers = {};
    };

    explicit FakeGoogleProvider(QObject *parent = nullptr);

    // Listens on 127.0.0.1 on a free port.
    bool start();
    QUrl baseUrl() const;
    // Endpoints for the calendar service, all on this server.
    GoogleEndpoints endpoints() const;

    static QString tokenPath() { return QStringLiteral("/token"); }
    static QString eventsPath(const QString &calendarID)
    {
        return QStringLiteral("/calendar/v3/calendars/") + calendarID + QStringLiteral("/events");
    }

    // The answer to every later request with this method and decoded path.
    void setResponse(const QByteArray &method, const QString &path, Response response);

    const QList<Request> &requests() const { return m_requests; }
    QList<Request> requests(const QByteArray &method, const QString &path) const;
    void clearRequests() { m_requests.clear(); }

Q_SIGNALS:
    void requestReceived();

protected:
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;
#else
    bool handleRequest(const QHttpServerRequest &request, QHttpServerResponder &responder) override;
    void missingHandler(const QHttpServerRequest &request, QHttpServerResponder &responder) override;
#endif

private:
    Response respondTo(const QHttpServerRequest &request);
    static void write(QHttpServerResponder &responder, const Response &response);

    quint16 m_port = 0;
    QHash<QString, Response> m_responses;
    QList<Request> m_requests;
};

} // namespace Tavlo::Test
