#pragma once

#include <QString>
#include <QStringList>

namespace Tavlo::DataFiles {

// Tavlo's data folders, searched in order: $XDG_DATA_HOME/tavlo, each
// $XDG_DATA_DIRS/tavlo, then ../share/tavlo beside the executable, then the
// install prefix's.
QStringList folders();

// The first file at the relative path under those folders, or an empty
// string when none has it.
QString locate(const QString &relativePath);

} // namespace Tavlo::DataFiles
