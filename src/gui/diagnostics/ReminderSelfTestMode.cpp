#include "gui/diagnostics/DiagnosticModes.h"

namespace Tavlo::Diagnostics {

void runReminderSelfTest()
{
    reportUnavailable("--reminder-test");
}

} // namespace Tavlo::Diagnostics
