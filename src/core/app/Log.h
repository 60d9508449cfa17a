#pragma once

#include <QLoggingCategory>

// Every Tavlo log line goes through a category under "tavlo"; the message
// handler installed by installLogHandler() gives those lines the "[Tavlo] "
// prefix and leaves Qt's own messages as they are. It also keeps the web
// engine's start-up description out of a normal start's output.
Q_DECLARE_LOGGING_CATEGORY(lcTavlo)

namespace Tavlo {
void installLogHandler();
} // namespace Tavlo
