#pragma once

#include <QColor>
#include <QString>

class QBoxLayout;
class QGroupBox;
class QLabel;
class QPalette;
class QVBoxLayout;
class QWidget;

namespace Tavlo::FormStyle {

// The look of Tavlo's forms: titled sections of controls, and captions in a
// smaller font and the secondary text colour under them.

// The text as a button or section title shows it: "&" would otherwise mark
// the next letter as the keyboard shortcut.
QString literal(const QString &text);

// The colour of secondary text (captions, "Not decided").
QColor secondaryTextColor(const QPalette &palette);

// A caption: smaller secondary text that wraps onto as many lines as it
// needs.
QLabel *caption(const QString &text, QWidget *parent = nullptr);
void makeCaption(QLabel *label);

// A titled section (an untitled one when title is empty) with a vertical
// layout for its controls, added to the layout.
QGroupBox *section(const QString &title, QBoxLayout *into, QVBoxLayout **content);

} // namespace Tavlo::FormStyle
