#include "gui/diagnostics/DiagnosticModes.h"

namespace Tavlo::Diagnostics {

void runCredentialEmbedding(const QString &)
{
    reportUnavailable("--embed-credentials");
}

} // namespace Tavlo::Diagnostics
