#pragma once

#include "core/diagnostics/FeatureProbeReport.h"

// The media probe is a module of its own, loaded only by the run that lists
// cameras and microphones (--self-test): Qt Multimedia and the sound server's
// client libraries it brings stay out of every other start.
namespace Tavlo::MediaProbe {

// Raised whenever the entry point's signature or MediaInventory changes, so
// that a program never calls a module built from other sources.
inline constexpr int InterfaceVersion = 1;

// Exported by the module with C names, so the program can look them up.
using InterfaceVersionFunction = int (*)();
using DiscoverFunction = void (*)(Diagnostics::FeatureProbe::MediaInventory *media);
inline constexpr char InterfaceVersionSymbol[] = "tavlo_media_probe_interface_version";
inline constexpr char DiscoverSymbol[] = "tavlo_media_probe_discover";

} // namespace Tavlo::MediaProbe
