/*
 * Writes a "not available in this build" line for the flag to stderr and ends the event loop with
 * status 2.
 */
#include "gui/diagnostics/DiagnosticModes.h"

#include <QCoreApplication>

#include <cstdio>

namespace Tavlo::Diagnostics {

void reportUnavailable(const char *flag)
{
    std::fprintf(stderr, "tavlo: %s is not available in this build\n", flag);
    std::fflush(stderr);
    QCoreApplication::exit(2);
}

} // namespace Tavlo::Diagnostics
