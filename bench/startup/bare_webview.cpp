// The smallest program that shows a page in Qt WebEngine: one window, one
// view, one load. The yardstick for Tavlo's own start-up and memory.
//
//   tavlo_bench_bare_webview [--fresh-profile] URL
//
// Without --fresh-profile the view uses Qt WebEngine's default profile,
// which in Qt 6 keeps nothing on disk (off the record). With it the view
// gets a profile of its own stored under the user's data and cache folders,
// empty on a fresh start, as Tavlo's is (cookies, cache and site storage on
// disk).
#include <QApplication>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    const bool freshProfile = arguments.removeAll(QStringLiteral("--fresh-profile")) > 0;
    if (arguments.size() != 1)
        return 2;

    QWebEngineView view;
    if (freshProfile)
        view.setPage(new QWebEnginePage(new QWebEngineProfile(QStringLiteral("bare"), &app), &view));
    view.resize(1280, 860);
    view.show();
    view.load(QUrl(arguments.constFirst()));
    // The view (and its page) goes before the application and the profile.
    return QApplication::exec();
}
