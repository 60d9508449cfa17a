#include "core/app/Log.h"

#include <cstdio>

Q_LOGGING_CATEGORY(lcTavlo, "tavlo")

namespace Tavlo {
namespace {
QtMessageHandler g_previousHandler = nullptr;

void tavloMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QByteArrayView category(context.category ? context.category : "");
    if (category == "tavlo" || category.startsWith("tavlo.")) {
        const QByteArray line = QStringLiteral("[Tavlo] %1\n").arg(message).toLocal8Bit();
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
        if (type == QtFatalMsg)
            std::abort();
        return;
    }
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}
} // namespace

void installLogHandler()
{
    QtMessageHandler previous = qInstallMessageHandler(tavloMessageHandler);
    if (previous != tavloMessageHandler)
        g_previousHandler = previous;
}

} // namespace Tavlo
