/*
 * Trims a caller-chosen set of characters from both ends of a text.
 */
#include "core/app/Text.h"

namespace Tavlo::Text {

QString trimmedOf(const QString &text, QStringView blanks)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && blanks.contains(text.at(begin)))
        ++begin;
    // Stops at begin, so all-blank text such as "\t " returns empty.
    while (end > begin && blanks.contains(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace Tavlo::Text
