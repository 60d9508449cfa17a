#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <variant>

namespace Tavlo {

// The calendar subsystem's own error. Its description is what the user sees.
class CalendarError final
{
public:
    enum class Case
    {
        Http,
        MissingClientID,
        NotSignedIn,
        // The provider no longer honours the stored grant (revoked, expired,
        // password changed); the service has signed out.
        SignInExpired,
        // The token endpoint refused a request that carried no client
        // secret; the provider's desktop clients need one.
        MissingClientSecret,
        // The sign-in did not grant what an operation needs: reading events
        // (listing) or writing them (scheduling). The user signs in again
        // and allows it on the consent page.
        ReadAccessNotGranted,
        WriteAccessNotGranted
    };

    // bodyText is what the user reads: the provider's own message when the
    // body is one of its error objects, else the body's first characters.
    // providerCode is that object's error code ("invalid_grant",
    // "PERMISSION_DENIED"), empty when there is none.
    static CalendarError http(int statusCode, QString bodyText, QString providerCode = {},
                              QString reason = {})
    {
        CalendarError error(Case::Http, statusCode, std::move(bodyText), std::move(providerCode));
        error.m_reason = std::move(reason);
        return error;
    }
    static CalendarError missingClientID() { return CalendarError(Case::MissingClientID); }
    static CalendarError notSignedIn() { return CalendarError(Case::NotSignedIn); }
    static CalendarError signInExpired() { return CalendarError(Case::SignInExpired); }
    static CalendarError missingClientSecret() { return CalendarError(Case::MissingClientSecret); }
    static CalendarError readAccessNotGranted() { return CalendarError(Case::ReadAccessNotGranted); }
    static CalendarError writeAccessNotGranted() { return CalendarError(Case::WriteAccessNotGranted); }

    Case kind() const { return m_case; }
    // Only meaningful for Http.
    int statusCode() const { return m_statusCode; }
    QString bodyText() const { return m_bodyText; }
    QString providerCode() const { return m_providerCode; }
    // The Calendar API's reason of the first error ("rateLimitExceeded",
    // "insufficientPermissions"), empty when there is none.
    QString reason() const { return m_reason; }

    QString description() const;

    friend bool operator==(const CalendarError &, const CalendarError &) = default;

private:
    explicit CalendarError(Case kind, int statusCode = 0, QString bodyText = {}, QString providerCode = {})
        : m_case(kind), m_statusCode(statusCode), m_bodyText(std::move(bodyText)),
          m_providerCode(std::move(providerCode))
    {}

    Case m_case;
    int m_statusCode = 0;
    QString m_bodyText;
    QString m_providerCode;
    QString m_reason;
};

// What a calendar operation fails with: a CalendarError, a transport error
// (offline, time-out, TLS, a body that could not be read), a JSON parse
// error, a request address that cannot be formed, or an answer too large to
// be read.
class CalendarFailure final
{
public:
    enum class Kind
    {
        Calendar,
        Transport,
        Json,
        InvalidUrl,
        TooLarge
    };

    CalendarFailure(CalendarError error) : m_kind(Kind::Calendar), m_error(std::move(error)) {}
    static CalendarFailure transport(int networkError, QString text)
    {
        return CalendarFailure(Kind::Transport, networkError, std::move(text));
    }
    static CalendarFailure json(QString text) { return CalendarFailure(Kind::Json, 0, std::move(text)); }
    static CalendarFailure invalidUrl(QString text)
    {
        return CalendarFailure(Kind::InvalidUrl, 0, std::move(text));
    }
    static CalendarFailure tooLarge(QString text)
    {
        return CalendarFailure(Kind::TooLarge, 0, std::move(text));
    }

    Kind kind() const { return m_kind; }
    const std::optional<CalendarError> &calendarError() const { return m_error; }
    // The QNetworkReply::NetworkError of a transport failure.
    int networkError() const { return m_networkError; }

    // The provider asked to be left alone for a while (rate limits, an
    // overloaded or failing server): automatic listing backs off. retryAfter
    // is the wait the answer named, if it named one.
    bool asksToBackOff() const { return m_backOff; }
    std::optional<qint64> retryAfterSeconds() const { return m_retryAfterSeconds; }
    CalendarFailure &withBackOff(std::optional<qint64> retryAfterSeconds)
    {
        m_backOff = true;
        m_retryAfterSeconds = retryAfterSeconds;
        return *this;
    }

    QString description() const { return m_error ? m_error->description() : m_text; }

private:
    CalendarFailure(Kind kind, int networkError, QString text)
        : m_kind(kind), m_networkError(networkError), m_text(std::move(text))
    {}

    Kind m_kind;
    std::optional<CalendarError> m_error;
    int m_networkError = 0;
    QString m_text;
    bool m_backOff = false;
    std::optional<qint64> m_retryAfterSeconds;
};

// The outcome of an asynchronous calendar operation: a value or a failure.
template <typename T> class CalendarResult final
{
public:
    CalendarResult(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    CalendarResult(CalendarFailure failure) : m_state(std::in_place_index<1>, std::move(failure)) {}
    CalendarResult(CalendarError error) : m_state(std::in_place_index<1>, CalendarFailure(std::move(error)))
    {}

    bool ok() const { return m_state.index() == 0; }
    const T &value() const { return std::get<0>(m_state); }
    const CalendarFailure &failure() const { return std::get<1>(m_state); }

private:
    std::variant<T, CalendarFailure> m_state;
};

// For operations that have no value: success carries this.
struct Done
{
};

} // namespace Tavlo
