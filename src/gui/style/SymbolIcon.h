#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <QStringList>

namespace Tavlo::SymbolIcon {

// Tavlo's texts name their symbols ("gearshape", "globe", "mic.fill", …).
// These turn a symbol name into an icon.

// The icon theme's counterpart when the desktop's theme has one, otherwise
// Tavlo's own drawing in the palette's text colour.
QIcon icon(const QString &symbol);

// Tavlo's own drawing in the colour: for marks whose colour carries the
// meaning (the permission badges), so the theme never changes it.
QIcon tinted(const QString &symbol, const QColor &color);

// The freedesktop icon names tried for a symbol, in order.
QStringList themeNames(const QString &symbol);

// Whether Tavlo has a drawing of its own for the symbol.
bool hasDrawing(const QString &symbol);

} // namespace Tavlo::SymbolIcon
