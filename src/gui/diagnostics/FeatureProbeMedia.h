#pragma once

#include "core/diagnostics/FeatureProbeReport.h"

namespace Tavlo::Diagnostics {

// The cameras and microphones Tavlo can find, and whether it may use them.
FeatureProbe::MediaInventory discoverMedia();

} // namespace Tavlo::Diagnostics
