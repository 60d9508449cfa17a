#include "core/calendar/CalendarTransport.h"

#include "core/app/Clock.h"
#include "core/calendar/CalendarRequests.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

namespace Tavlo {

namespace {
// The errors Qt derives from an HTTP status outside 2xx. Any other error
// means the answer did not arrive whole (a broken connection, a body that
// does not decompress), whatever status came first.
bool isStatusError(QNetworkReply::NetworkError error, std::optional<int> status)
{
    if (!status || (*status >= 200 && *status <= 299))
        return false;
    switch (error) {
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
        return true;
    default:
        return false;
    }
}

bool isTimeOut(int networkError)
{
    return networkError == QNetworkReply::OperationCanceledError ||
           networkError == QNetworkReply::TimeoutError;
}
} // namespace

std::optional<CalendarFailure> HttpAnswer::failure(const Clock &clock) const
{
    if (transportFailure)
        return transportFailure;
    if (auto error = CalendarRequests::checkHTTPStatus(status, body)) {
        CalendarFailure failed(*error);
        if (CalendarRequests::asksToBackOff(error->statusCode(), error->reason()))
            failed.withBackOff(CalendarRequests::retryAfterSeconds(retryAfter, clock.now()));
        return failed;
    }
    return std::nullopt;
}

CalendarTransport::CalendarTransport(QObject *parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this))
{}

CalendarTransport::~CalendarTransport() = default;

void CalendarTransport::send(QNetworkRequest request, const QByteArray &verb, const QByteArray &body,
                             AnswerCallback done)
{
    ++m_sent;
    request.setTransferTimeout(RequestTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    QNetworkReply *reply =
        verb == "GET" ? m_network->get(request) : m_network->sendCustomRequest(request, verb, body);
    // Counted after decompression, so a small compressed answer that unpacks
    // to a huge one is stopped too.
    auto tooLarge = std::make_shared<bool>(false);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, tooLarge](qint64 received, qint64 total) {
        if (!*tooLarge && (received > MaxAnswerBytes || total > MaxAnswerBytes)) {
            *tooLarge = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [reply, done, tooLarge] {
        reply->deleteLater();
        HttpAnswer answer;
        if (*tooLarge) {
            answer.transportFailure = CalendarFailure::tooLarge(
                QStringLiteral("Google's answer was larger than ") +
                QString::number(MaxAnswerBytes / (1024 * 1024)) + QStringLiteral(" MB and was not read."));
            done(answer);
            return;
        }
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid())
            answer.status = status.toInt();
        answer.retryAfter = reply->rawHeader("Retry-After");
        const QNetworkReply::NetworkError error = reply->error();
        // An HTTP answer outside 2xx also comes with an error code; that one
        // is left to the status check.
        if (error != QNetworkReply::NoError && !isStatusError(error, answer.status)) {
            CalendarFailure failure =
                CalendarFailure::transport(error, CalendarRequests::describeTransportError(error));
            // A provider that does not answer in time is as likely busy as
            // unreachable: the next automatic listing waits a little longer.
            if (isTimeOut(error))
                failure.withBackOff(std::nullopt);
            answer.transportFailure = failure;
        } else {
            answer.body = reply->readAll();
        }
        done(answer);
    });
}

} // namespace Tavlo
