#include "gui/diagnostics/DiagnosticModes.h"

namespace Tavlo::Diagnostics {

void runFeatureProbe()
{
    reportUnavailable("--self-test");
}

} // namespace Tavlo::Diagnostics
