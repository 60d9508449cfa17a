/*
 * Serves canned answers on loopback HTTP and records every request it receives. Each request
 * passes through respondTo(), which records it and picks an answer by method and decoded path,
 * then through answer(), which either writes it at once or parks the responder in m_held until
 * releaseHeld(). Answers come from m_responses. m_answered counts how many requests each key has
 * had, so that a list of answers is given out in turn. The static builders only produce JSON
 * bodies for tests to pass to setResponse(); they touch no server state.
 */
#include "support/FakeGoogleProvider.h"

#include "support/HttpServerCompat.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QUrlQuery>

namespace Tavlo::Test {

namespace {
// The lookup key is the method, a space and the decoded path, e.g. "GET /token". setResponses()
// and respondTo() must build it the same way or no answer matches.
QString responseKey(const QByteArray &method, const QString &path)
{
    return QString::fromLatin1(method) + u' ' + path;
}

// Any method other than these five is recorded as "OTHER", so only an answer set for "OTHER" can
// serve it.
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

// Splits on '&' and then at the first '='. For example, "a=1&b" gives ("a","1") and ("b","").
// Empty input gives no pairs, but an empty piece such as the one in "a=1&&b" still gives an empty
// pair.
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

// Returns the first header whose name matches regardless of case; a missing header and an empty
// one both read as empty.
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
    // A port of 0 counts as failure, and baseUrl() uses whatever port is stored, so call this
    // first.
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
    // Built from tokenPath() so that an answer set for tokenPath() matches what the code under
    // test requests.
    endpoints.token = base + tokenPath();
    // Ends in "/", so appending a calendar ID and "/events" gives exactly eventsPath(), the path
    // tests set answers for.
    endpoints.calendarApiBase = base + QStringLiteral("/calendar/v3/calendars/");
    return endpoints;
}

void FakeGoogleProvider::setResponse(const QByteArray &method, const QString &path, Response response)
{
    setResponses(method, path, {std::move(response)});
}

void FakeGoogleProvider::setResponses(const QByteArray &method, const QString &path,
                                      QList<Response> responses)
{
    const QString key = responseKey(method, path);
    // Replaces any earlier list and restarts its turn count, so a new list begins at its first
    // answer.
    m_responses.insert(key, std::move(responses));
    m_answered.remove(key);
}

void FakeGoogleProvider::releaseHeld()
{
    // Empties m_held before writing, so heldCount() is zero afterwards. The answers are sent in
    // the order their requests arrived.
    auto held = std::exchange(m_held, {});
    for (auto &[responder, response] : held)
        write(*responder, response);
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
    // The request is recorded before an answer is chosen, so requests without a set answer still
    // appear in requests().
    m_requests.append(recorded);

    const QString key = responseKey(recorded.method, recorded.path);
    const QList<Response> answers = m_responses.value(key);
    Response response{404, QByteArrayLiteral("no answer set"), "text/plain"};
    // With answers [A, B], the first request gets A and the second gets B. Every later request
    // also gets B, because the turn is capped at the last index: min(2, 1) = 1.
    if (!answers.isEmpty()) {
        const int turn = m_answered.value(key);
        m_answered.insert(key, turn + 1);
        response = answers.at(std::min<qsizetype>(turn, answers.size() - 1));
    }
    // Emitted after recording but before the answer is written or held, so a handler sees the
    // request in requests() while the client is still waiting.
    Q_EMIT requestReceived();
    return response;
}

void FakeGoogleProvider::answer(QHttpServerResponder &&responder, const Response &response)
{
    // The responder is moved to the heap so it outlives handleRequest() and can be written later
    // by releaseHeld().
    if (response.hold)
        m_held.emplace_back(std::make_unique<QHttpServerResponder>(std::move(responder)), response);
    else
        write(responder, response);
}

void FakeGoogleProvider::write(QHttpServerResponder &responder, const Response &response)
{
    // Content-Type comes first, and the response's own headers are appended after it; a
    // Content-Type among them is sent as a second entry.
    HttpHeaderList headers{{QByteArrayLiteral("Content-Type"), response.contentType}};
    headers.append(response.headers);
    writeAnswer(responder, response.status, headers, response.body);
}

#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
bool FakeGoogleProvider::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    const Response response = respondTo(request);
    answer(makeResponder(request, socket), response);
    // Returning true reports every request as handled, so missingHandler() is never needed and
    // does nothing.
    return true;
}

void FakeGoogleProvider::missingHandler(const QHttpServerRequest &, QTcpSocket *) {}
#else
bool FakeGoogleProvider::handleRequest(const QHttpServerRequest &request, QHttpServerResponder &responder)
{
    const Response response = respondTo(request);
    answer(std::move(responder), response);
    return true;
}

void FakeGoogleProvider::missingHandler(const QHttpServerRequest &, QHttpServerResponder &) {}
#endif

// ---- the real API's shapes ------------------------------------------------------

QJsonObject FakeGoogleProvider::event(const QString &id, const QString &summary, const QString &start,
                                      int minutes, const QJsonObject &extra)
{
    // The end is start plus minutes. The product is widened to qint64 before multiplying, so large
    // minute counts cannot overflow int. For example, 90 minutes puts the end 5400 seconds after
    // the start, in the same ISO form.
    const QDateTime begin = QDateTime::fromString(start, Qt::ISODate);
    const QString end = begin.addSecs(qint64(minutes) * 60).toString(Qt::ISODate);
    const QJsonObject owner{{"email", "me@example.com"}, {"self", true}};
    QJsonObject object{
        {"kind", "calendar#event"},
        {"etag", "\"3480000000000000\""},
        {"id", id},
        {"status", "confirmed"},
        {"htmlLink", "https://www.google.com/calendar/event?eid=" + id},
        {"created", "2025-02-01T10:00:00.000Z"},
        {"updated", "2025-02-01T10:00:00.000Z"},
        {"summary", summary},
        {"creator", owner},
        {"organizer", owner},
        {"start", QJsonObject{{"dateTime", start}, {"timeZone", "Europe/Berlin"}}},
        {"end", QJsonObject{{"dateTime", end}, {"timeZone", "Europe/Berlin"}}},
        {"iCalUID", id + "@google.com"},
        {"sequence", 0},
        {"reminders", QJsonObject{{"useDefault", true}}},
        {"eventType", "default"},
    };
    // Applied last, so any member of extra replaces the default of the same name.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

QJsonObject FakeGoogleProvider::allDayEvent(const QString &id, const QString &summary, const QString &date,
                                            const QJsonObject &extra)
{
    const QString next = QDate::fromString(date, Qt::ISODate).addDays(1).toString(Qt::ISODate);
    // Built as a zero-length timed event first, so it gets every default member and extra is
    // already applied.
    QJsonObject object = event(id, summary, date + "T00:00:00Z", 0, extra);
    // The date-only start and end replace the timed ones unless extra gave its own. End is the
    // following day, as the API gives all-day ends exclusively.
    if (!extra.contains("start"))
        object.insert("start", QJsonObject{{"date", date}});
    if (!extra.contains("end"))
        object.insert("end", QJsonObject{{"date", next}});
    // Inserted after extra was applied, so the event is always transparent even if extra sets
    // transparency.
    object.insert("transparency", "transparent");
    return object;
}

QJsonObject FakeGoogleProvider::meetConference(const QString &code, const QString &status)
{
    QJsonObject conference{
        {"createRequest", QJsonObject{{"requestId", "7f1b2c3d-0000-4000-8000-000000000001"},
                                      {"conferenceSolutionKey", QJsonObject{{"type", "hangoutsMeet"}}},
                                      {"status", QJsonObject{{"statusCode", status}}}}},
    };
    // For any status other than "success", only the create request is returned, with no entry
    // points, solution or conference ID.
    if (status != QLatin1String("success"))
        return conference;
    const QString link = "https://meet.google.com/" + code;
    conference.insert(
        "entryPoints",
        QJsonArray{
            QJsonObject{{"entryPointType", "video"}, {"uri", link}, {"label", "meet.google.com/" + code}},
            QJsonObject{{"entryPointType", "phone"},
                        {"uri", "tel:+1-555-010-0199"},
                        {"label", "+1 555-010-0199"},
                        {"pin", "123456789"},
                        {"regionCode", "US"}},
            QJsonObject{{"entryPointType", "more"}, {"uri", "https://tel.meet/" + code + "?pin=123456789"}},
        });
    conference.insert("conferenceSolution",
                      QJsonObject{{"key", QJsonObject{{"type", "hangoutsMeet"}}},
                                  {"name", "Google Meet"},
                                  {"iconUri", "https://fonts.gstatic.com/s/i/productlogos/meet_2020q4/v6/"
                                              "web-512dp/logo_meet_2020q4_color_2x_web_512dp.png"}});
    conference.insert("conferenceId", code);
    return conference;
}

QByteArray FakeGoogleProvider::eventsPage(const QJsonArray &items, const QString &nextPageToken)
{
    QJsonObject page{
        {"kind", "calendar#events"},
        {"etag", "\"p33c9v8j2ij8fo0o\""},
        {"summary", "me@example.com"},
        {"description", ""},
        {"updated", "2025-03-01T07:00:00.000Z"},
        {"timeZone", "Europe/Berlin"},
        {"accessRole", "owner"},
        {"defaultReminders", QJsonArray{QJsonObject{{"method", "popup"}, {"minutes", 10}}}},
        {"items", items},
    };
    // A page carries exactly one of the two tokens: nextPageToken while more pages follow,
    // nextSyncToken on the last page.
    if (nextPageToken.isEmpty())
        page.insert("nextSyncToken", "CPDAlvWDx70CEPDAlvWDx70CGAU=");
    else
        page.insert("nextPageToken", nextPageToken);
    return QJsonDocument(page).toJson();
}

QByteArray FakeGoogleProvider::apiError(int code, const QString &status, const QString &message)
{
    // The reason in errors is always "forbidden", whatever code and status are given.
    const QJsonObject error{
        {"code", code},
        {"message", message},
        {"errors",
         QJsonArray{QJsonObject{{"message", message}, {"domain", "global"}, {"reason", "forbidden"}}}},
        {"status", status},
    };
    return QJsonDocument(QJsonObject{{"error", error}}).toJson();
}

QByteArray FakeGoogleProvider::oauthError(const QString &error, const QString &description)
{
    QJsonObject object{{"error", error}};
    // error_description is omitted entirely when empty, rather than sent as an empty string.
    if (!description.isEmpty())
        object.insert("error_description", description);
    return QJsonDocument(object).toJson();
}

} // namespace Tavlo::Test
