#pragma once

#include "core/calendar/GoogleEndpoints.h"

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHash>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <memory>
#include <utility>
#include <vector>

namespace Tavlo::Test {

// A stand-in for Google's token endpoint and Calendar API that speaks real
// HTTP on 127.0.0.1, answers with what a test sets, and records every request
// it receives. It can keep an answer back until the test lets it go, to show
// what happens while a request is under way. The builders below write events
// and listings in the shapes of the real Calendar v3 API.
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
        // Keep the answer back until releaseHeld().
        bool hold = false;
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

    static QString eventPath(const QString &calendarID, const QString &eventID)
    {
        return eventsPath(calendarID) + u'/' + eventID;
    }

    // The answer to every later request with this method and decoded path.
    void setResponse(const QByteArray &method, const QString &path, Response response);
    // Answers in turn, one per request; the last one answers all later ones.
    void setResponses(const QByteArray &method, const QString &path, QList<Response> responses);

    // Answers kept back so far, and sending them (in the order they came).
    int heldCount() const { return int(m_held.size()); }
    void releaseHeld();

    // ---- the real API's shapes ----------------------------------------------
    // An event resource ("calendar#event") with the members every real event
    // has, timed from start for the given minutes; members of extra are
    // added or replace the defaults.
    static QJsonObject event(const QString &id, const QString &summary, const QString &start, int minutes,
                             const QJsonObject &extra = {});
    // An all-day event: "date" instead of "dateTime".
    static QJsonObject allDayEvent(const QString &id, const QString &summary, const QString &date,
                                   const QJsonObject &extra = {});
    // conferenceData of a Meet conference whose create request has the given
    // status ("success" gives entry points; "pending" and "failure" none).
    static QJsonObject meetConference(const QString &code, const QString &status = QStringLiteral("success"));
    // An events list page ("calendar#events"): with a nextPageToken when one
    // is given, else with the nextSyncToken a last page carries.
    static QByteArray eventsPage(const QJsonArray &items, const QString &nextPageToken = {});
    // An error answer of the Calendar API and of the token endpoint.
    static QByteArray apiError(int code, const QString &status, const QString &message);
    static QByteArray oauthError(const QString &error, const QString &description = {});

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
    void answer(QHttpServerResponder &&responder, const Response &response);

    quint16 m_port = 0;
    QHash<QString, QList<Response>> m_responses;
    QHash<QString, int> m_answered;
    QList<Request> m_requests;
    std::vector<std::pair<std::unique_ptr<QHttpServerResponder>, Response>> m_held;
};

} // namespace Tavlo::Test
