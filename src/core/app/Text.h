#pragma once

#include <QString>

namespace Tavlo::Text {

// Removes spaces and tabs from both ends; line breaks count as content.
QString trimmedSpacesAndTabs(const QString &text);

} // namespace Tavlo::Text
