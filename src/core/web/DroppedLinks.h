#pragma once

#include <QString>

#include <optional>

class QMimeData;

namespace Tavlo::Web {

// Whether a drop on the meeting content is taken: only when dropped links are
// handled at all, and only when the drop carries plain text.
bool takesDroppedText(const QMimeData &data, bool handleDroppedLinks);

// The text of the first dropped item. A drop of several links carries them
// as a URI list next to one text holding them all; only the first counts.
std::optional<QString> firstDroppedText(const QMimeData &data);

} // namespace Tavlo::Web
