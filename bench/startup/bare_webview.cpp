// The smallest program that shows a page in Qt WebEngine: one window, one
// view, one load. The yardstick for Tavlo's own start-up and memory.
#include <QApplication>
#include <QUrl>
#include <QWebEngineView>

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;

    QWebEngineView view;
    view.resize(1280, 860);
    view.show();
    view.load(QUrl(QString::fromLocal8Bit(argv[1])));
    return QApplication::exec();
}
