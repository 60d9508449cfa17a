#pragma once

class QLabel;
class QWidget;

namespace Tavlo::TextStyles {

// The few text styles Tavlo's windows use, so that every view draws a
// caption, a secondary note or an error the same way.
void caption(QLabel *label);
void secondary(QLabel *label);
void error(QLabel *label);
void headline(QLabel *label);
void semibold(QWidget *widget);

} // namespace Tavlo::TextStyles
