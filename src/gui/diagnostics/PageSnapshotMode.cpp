#include "gui/diagnostics/DiagnosticModes.h"

namespace Tavlo::Diagnostics {

void runPageSnapshot(const QUrl &, const std::optional<QString> &)
{
    reportUnavailable("--snapshot");
}

} // namespace Tavlo::Diagnostics
