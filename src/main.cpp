#include "core/app/LaunchOptions.h"
#include "core/app/Log.h"
#include "core/companion/NativeHost.h"
#include "gui/app/TavloApp.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    Tavlo::installLogHandler();
    // Started by a browser for the companion: one answer, no window.
    if (Tavlo::NativeHost::isHostLaunch(argc, argv))
        return Tavlo::NativeHost::run(argc, argv);
    // Before the application object: these need no display.
    if (const auto status = Tavlo::answerInformationRequest(argc, argv))
        return *status;
    // A call command goes to the running Tavlo at once: it is often bound to
    // a key, and the time until the page reacts is the user's wait.
    if (const auto status = Tavlo::handOverCallCommand(argc, argv))
        return *status;
    Tavlo::TavloApp::prepareProcess();
    QApplication application(argc, argv);

    Tavlo::TavloApp tavlo(QCoreApplication::arguments());
    if (const auto status = tavlo.start())
        return *status;
    return QApplication::exec();
}
