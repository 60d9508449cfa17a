/*
 * Calls QDesktopServices::openUrl at once, then hands its result to done through a zero-delay
 * timer on context, or on the application when context is null. This way done still arrives later,
 * from the event loop.
 */
#include "gui/platform/BrowserOpener.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QPointer>
#include <QTimer>

namespace Tavlo {
namespace {

class DesktopServicesOpener final : public BrowserOpener
{
public:
    void open(const QUrl &url, QObject *context, Done done) override
    {
        if (!context)
            context = QCoreApplication::instance();
        const bool opened = QDesktopServices::openUrl(url);
        QTimer::singleShot(0, context, [done, opened] { done(opened); });
    }
};

} // namespace

BrowserOpener &BrowserOpener::shared()
{
    static DesktopServicesOpener opener;
    return opener;
}

} // namespace Tavlo
