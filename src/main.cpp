#include "core/app/Log.h"
#include "gui/app/TavloApp.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    Tavlo::installLogHandler();
    Tavlo::TavloApp::prepareProcess();
    QApplication application(argc, argv);

    Tavlo::TavloApp tavlo(QCoreApplication::arguments());
    if (const auto status = tavlo.start())
        return *status;
    return QApplication::exec();
}
