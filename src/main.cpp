#include "core/app/LaunchOptions.h"
#include "core/app/Log.h"
#include "gui/app/TavloApp.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    Tavlo::installLogHandler();
    // Before the application object: these need no display.
    if (const auto status = Tavlo::answerInformationRequest(argc, argv))
        return *status;
    Tavlo::TavloApp::prepareProcess();
    QApplication application(argc, argv);

    Tavlo::TavloApp tavlo(QCoreApplication::arguments());
    if (const auto status = tavlo.start())
        return *status;
    return QApplication::exec();
}
