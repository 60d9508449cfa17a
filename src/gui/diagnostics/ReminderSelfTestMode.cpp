#include "gui/diagnostics/DiagnosticModes.h"

#include "core/calendar/GoogleCalendarService.h"
#include "core/reminders/ReminderSelfTest.h"
#include "core/reminders/ReminderService.h"

#include <QCoreApplication>

#include <cstdio>

namespace Tavlo::Diagnostics {

void runReminderSelfTest()
{
    ReminderSelfTest test(ReminderService::instance(), GoogleCalendarService::instance(),
                          [](const QString &line) {
                              const QByteArray text = line.toUtf8() + '\n';
                              std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
                              std::fflush(stdout);
                          });
    // Runs to its end synchronously; whatever the engine's timer or the
    // reminder windows queued can only run after this returns. The verdict
    // line is the result, so the exit status is 0 whatever it says.
    test.run();
    QCoreApplication::exit(0);
}

} // namespace Tavlo::Diagnostics
