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
    // The web engine describes its set-up (GL, Chromium switches) on every
    // start at info level (Qt 6.8: at debug level, off by default); that is
    // for whoever debugs the engine, not for Tavlo's log. QT_LOGGING_RULES
    // outranks these rules, so "qt.webenginecontext=true" brings it back.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    QtMessageHandler previous = qInstallMessageHandler(tavloMessageHandler);
    if (previous != tavloMessageHandler)
        g_previousHandler = previous;
}

} // namespace Tavlo
