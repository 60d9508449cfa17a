#pragma once

#include <QString>
#include <QStringView>

namespace Tavlo::Text {

// Removes the given characters from both ends of the text.
QString trimmedOf(const QString &text, QStringView blanks);

// Removes spaces and tabs from both ends; line breaks count as content.
inline QString trimmedSpacesAndTabs(const QString &text)
{
    return trimmedOf(text, u" \t");
}

} // namespace Tavlo::Text
