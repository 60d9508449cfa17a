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
        NotSignedIn
    };

    static CalendarError http(int statusCode, QString bodyText)
    {
        return CalendarError(Case::Http, statusCode, std::move(bodyText));
    }
    static CalendarError missingClientID() { return CalendarError(Case::MissingClientID); }
    static CalendarError notSignedIn() { return CalendarError(Case::NotSignedIn); }

    Case kind() const { return m_case; }
    // Only meaningful for Http.
    int statusCode() const { return m_statusCode; }
    QString bodyText() const { return m_bodyText; }

    QString description() const;

    friend bool operator==(const CalendarError &, const CalendarError &) = default;

private:
    explicit CalendarError(Case kind, int statusCode = 0, QString bodyText = {})
        : m_case(kind), m_statusCode(statusCode), m_bodyText(std::move(bodyText))
    {}

    Case m_case;
    int m_statusCode = 0;
    QString m_bodyText;
};

// What a calendar operation fails with: a CalendarError, a transport error
// (offline, time-out, TLS), a JSON parse error, or a request address that
// cannot be formed.
class CalendarFailure final
{
public:
    enum class Kind
    {
        Calendar,
        Transport,
        Json,
        InvalidUrl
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

    Kind kind() const { return m_kind; }
    const std::optional<CalendarError> &calendarError() const { return m_error; }
    // The QNetworkReply::NetworkError of a transport failure.
    int networkError() const { return m_networkError; }

    QString description() const { return m_error ? m_error->description() : m_text; }

private:
    CalendarFailure(Kind kind, int networkError, QString text)
        : m_kind(kind), m_networkError(networkError), m_text(std::move(text))
    {}

    Kind m_kind;
    std::optional<CalendarError> m_error;
    int m_networkError = 0;
    QString m_text;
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
