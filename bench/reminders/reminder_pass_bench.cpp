// One reminder pass over a calendar of N events, as the five-second timer
// runs it: the calendar's list unchanged since the last pass, the clock at a
// moment with no reminder due. A second case hands the engine a new list
// before every pass, which is what a calendar refresh costs once.
#include "core/app/Clock.h"
#include "core/app/KeyValueStore.h"
#include "core/app/MeetRouter.h"
#include "core/app/SettingsStore.h"
#include "core/calendar/GoogleCalendarService.h"
#include "core/reminders/ReminderService.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

using namespace Tavlo;

namespace {

const QDateTime Now = QDateTime(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::utc());

// Events spread over the coming year in random order, a few of them in the
// recent past, every one a meeting with a link.
CalendarEventList calendar(int count)
{
    std::mt19937 random(42);
    std::uniform_int_distribution<qint64> offset(-3600, 365LL * 86400);
    CalendarEventList events;
    events.reserve(count);
    for (int i = 0; i < count; ++i) {
        CalendarEvent event;
        event.id = QStringLiteral("event-") + QString::number(i);
        event.summary = QStringLiteral("Meeting ") + QString::number(i);
        // Nothing within the lead time: the pass finds no reminder.
        qint64 seconds = offset(random);
        if (seconds > -600 && seconds < 3600)
            seconds += 7200;
        event.start = Now.addSecs(seconds);
        event.end = event.start->addSecs(1800);
        event.meetLink = QUrl(QStringLiteral("https://meet.google.com/abc-defg-hij"));
        events.append(event);
    }
    return events;
}

struct Engine
{
    QTemporaryDir dir;
    KeyValueStore defaults{dir.filePath(QStringLiteral("settings.json"))};
    SettingsStore settings{defaults};
    MeetRouter router{defaults};
    GoogleCalendarService calendarService;
    ManualClock clock{Now};
    ReminderService service{calendarService, settings, router, defaults, clock};
};

void steadyPass(benchmark::State &state)
{
    Engine engine;
    engine.calendarService.setUpcomingTextOverrideForTest(calendar(int(state.range(0))));
    engine.service.evaluate(); // the list is taken in once
    for (auto _ : state)
        engine.service.evaluate();
    state.SetComplexityN(state.range(0));
}

void passAfterNewList(benchmark::State &state)
{
    Engine engine;
    const CalendarEventList events = calendar(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        // A deep copy: a list the engine has not seen.
        CalendarEventList fresh(events.cbegin(), events.cend());
        engine.calendarService.setUpcomingTextOverrideForTest(std::move(fresh));
        state.ResumeTiming();
        engine.service.evaluate();
    }
    state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(steadyPass)->Arg(2500)->Arg(25000)->Unit(benchmark::kMicrosecond)->Complexity();
BENCHMARK(passAfterNewList)->Arg(2500)->Arg(25000)->Unit(benchmark::kMicrosecond)->Complexity();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
