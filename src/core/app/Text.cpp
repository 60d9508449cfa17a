#include "core/app/Text.h"

namespace Tavlo::Text {

QString trimmedSpacesAndTabs(const QString &text)
{
    auto blank = [](QChar c) {
        return c == u' ' || c == u'\t';
    };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace Tavlo::Text
