#pragma once

#include "core/calendar/CalendarError.h"

#include <QByteArray>
#include <QObject>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkRequest;

namespace Tavlo {

class Clock;

// One answer of the provider, whole or failed.
struct HttpAnswer
{
    std::optional<CalendarFailure> transportFailure;
    std::optional<int> status;
    QByteArray body;
    QByteArray retryAfter; // the Retry-After header as sent, empty when none
    // Token requests: whether the form carried a client secret.
    bool sentClientSecret = false;

    // The transport failure, or else the status check's error; a failure
    // that asks to slow down (rate limits, 5xx, a time-out) says so, with the
    // wait the answer named.
    std::optional<CalendarFailure> failure(const Clock &clock) const;
};

// Sends the calendar's HTTP requests: a 60-second time-out, no redirect to
// another origin (requests carry a bearer token or the client secret),
// answers over 5 MB refused, and failures of the connection described in
// plain words. Callbacks come on the GUI thread.
class CalendarTransport final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CalendarTransport)

public:
    // A listing of a day is a few hundred kilobytes at most; an answer larger
    // than this is refused rather than parsed on the GUI thread.
    static constexpr qint64 MaxAnswerBytes = 5 * 1024 * 1024;
    static constexpr int RequestTimeoutMs = 60'000;

    using AnswerCallback = std::function<void(const HttpAnswer &answer)>;

    explicit CalendarTransport(QObject *parent = nullptr);
    ~CalendarTransport() override;

    void send(QNetworkRequest request, const QByteArray &verb, const QByteArray &body, AnswerCallback done);

    // Requests sent so far, for the benchmark's count.
    quint64 sentCount() const { return m_sent; }

private:
    QNetworkAccessManager *m_network = nullptr;
    quint64 m_sent = 0;
};

} // namespace Tavlo
