/*
 * Decides whether a drop is taken and which text it yields.
 */
#include "core/web/DroppedLinks.h"

#include <QMimeData>
#include <QUrl>

namespace Tavlo::Web {

bool takesDroppedText(const QMimeData &data, bool handleDroppedLinks)
{
    return handleDroppedLinks && data.hasText();
}

std::optional<QString> firstDroppedText(const QMimeData &data)
{
    if (!data.hasText())
        return std::nullopt;
    const QList<QUrl> urls = data.urls();
    // With two or more URLs, the first URL's text replaces the combined text.
    if (urls.size() > 1)
        return urls.first().toString();
    return data.text();
}

} // namespace Tavlo::Web
