#pragma once

#include <QString>

#include <functional>

namespace Tavlo {

class GoogleCalendarService;
class ReminderService;

// The scripted check behind "--reminder-test": feeds the real engine one
// synthetic meeting, drives passes and user actions by hand, and reports one
// line per check plus a verdict. It works on the user's real records, so it
// backs them up first and puts them back afterwards, absence included.
class ReminderSelfTest final
{
public:
    using LineSink = std::function<void(const QString &line)>;

    static constexpr char EventID[] = "selftest-ev";
    static constexpr char EventSummary[] = "Self-test meeting";
    static constexpr qint64 StartOffsetSeconds = 120;
    static constexpr qint64 DurationSeconds = 1800;

    ReminderSelfTest(ReminderService &engine, GoogleCalendarService &calendar, LineSink output);

    // Runs every step on the calling thread and returns the number of failed
    // checks; the verdict line is the last line written.
    int run();

    // "snoozes=N[keys] dismissed=M[keys]", read fresh from the store.
    QString recordSummary() const;

private:
    void check(const char *label, bool passed);
    void print(const QString &line) { m_output(line); }

    ReminderService &m_engine;
    GoogleCalendarService &m_calendar;
    LineSink m_output;
    int m_failures = 0;
};

} // namespace Tavlo
