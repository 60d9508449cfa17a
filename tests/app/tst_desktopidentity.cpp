// What the desktop learns about Tavlo's windows, asked of the built program
// on the test session's display: a Wayland compositor gets the window's app
// ID, an X11 desktop its WM_CLASS. Each must lead to the installed desktop
// entry, so that the desktop shows Tavlo's name and icon for the window.
#include "core/app/AppInfo.h"
#include "support/SnapshotTestServer.h"
#include "support/TempUserDirs.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

#include <cstdlib>

using namespace Tavlo;
using namespace Tavlo::Test;

namespace {

// The value of a key of the [Desktop Entry] group.
QString desktopEntryValue(const QString &key)
{
    QFile file(QStringLiteral(TAVLO_DESKTOP_ENTRY));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QString prefix = key + u'=';
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (const QString &line : lines) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed();
    }
    return {};
}

#if QT_CONFIG(xcb)
// The class parts of WM_CLASS of the top-level windows the process with this
// id has on the X server (Qt names its windows' process in _NET_WM_PID).
QStringList x11WindowClasses(qint64 pid)
{
    QStringList classes;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return classes;
    xcb_connection_t *c = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const QByteArray pidName = "_NET_WM_PID";
    xcb_intern_atom_reply_t *pidAtom = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 1, uint16_t(pidName.size()), pidName.constData()), nullptr);
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (pidAtom && pidAtom->atom != XCB_ATOM_NONE && tree) {
        const xcb_window_t *children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            xcb_get_property_reply_t *owner = xcb_get_property_reply(
                c, xcb_get_property(c, 0, children[i], pidAtom->atom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
            const bool ours = owner && owner->format == 32 && xcb_get_property_value_length(owner) == 4 &&
                              *static_cast<const quint32 *>(xcb_get_property_value(owner)) == quint32(pid);
            std::free(owner);
            if (!ours)
                continue;
            xcb_get_property_reply_t *wmClass = xcb_get_property_reply(
                c, xcb_get_property(c, 0, children[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr);
            if (wmClass && wmClass->format == 8) {
                // Two strings, each ending in a zero byte: instance, class.
                const QByteArray value(static_cast<const char *>(xcb_get_property_value(wmClass)),
                                       xcb_get_property_value_length(wmClass));
                const QList<QByteArray> parts = value.split('\0');
                if (parts.size() >= 2)
                    classes << QString::fromLatin1(parts.at(1));
            }
            std::free(wmClass);
        }
    }
    std::free(tree);
    std::free(pidAtom);
    return classes;
}
#endif

} // namespace

class TestDesktopIdentity : public QObject
{
    Q_OBJECT

private:
    SnapshotTestServer m_server;

private Q_SLOTS:
    void initTestCase()
    {
        m_server.addPage(QStringLiteral("/page"),
                         "<!doctype html><html><head><title>Page</title></head><body>page</body></html>");
        QVERIFY(m_server.listen());
        QCOMPARE(QFile::exists(QStringLiteral(TAVLO_DESKTOP_ENTRY)), true);
    }

    // The page-snapshot mode shows a window of the real program, as an
    // interactive launch does, without going beyond 127.0.0.1.
    void windowsLeadToTheDesktopEntry()
    {
        const QString platform = QGuiApplication::platformName();
        TempUserDirs dirs;
        QProcess tavlo;
        QProcessEnvironment environment = dirs.processEnvironment();
        environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        // libwayland prints every request the program sends the compositor.
        if (platform.startsWith(QLatin1String("wayland")))
            environment.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
        tavlo.setProcessEnvironment(environment);
        tavlo.start(QStringLiteral(TAVLO_BINARY),
                    {QStringLiteral("--snapshot"), m_server.url(QStringLiteral("/page")).toString()});
        QVERIFY(tavlo.waitForStarted());

        if (platform == QLatin1String("xcb")) {
#if QT_CONFIG(xcb)
            // WM_CLASS is the window's name on X11; the desktop entry's
            // StartupWMClass ties the entry to it.
            QStringList classes;
            QTRY_VERIFY_WITH_TIMEOUT(!(classes = x11WindowClasses(tavlo.processId())).isEmpty(), 30000);
            const QString wanted = desktopEntryValue(QStringLiteral("StartupWMClass"));
            QVERIFY(!wanted.isEmpty());
            for (const QString &windowClass : std::as_const(classes))
                QCOMPARE(windowClass, wanted);
#endif
        }
        QTRY_COMPARE_WITH_TIMEOUT(tavlo.state(), QProcess::NotRunning, 60000);
        QCOMPARE(tavlo.exitCode(), 0);
        const QString errors = QString::fromUtf8(tavlo.readAllStandardError());

        if (platform.startsWith(QLatin1String("wayland"))) {
            // A native Wayland client (not one of XWayland): the app ID of
            // every top-level window is the desktop entry's name.
            // (libwayland 1.23 names objects interface#id, older ones
            // interface@id.)
            static const QRegularExpression appId(
                QStringLiteral("xdg_toplevel[@#]\\d+\\.set_app_id\\(\"([^\"]*)\"\\)"));
            QStringList ids;
            for (auto it = appId.globalMatch(errors); it.hasNext();)
                ids << it.next().captured(1);
            QVERIFY2(!ids.isEmpty(), "no xdg_toplevel.set_app_id request");
            for (const QString &id : std::as_const(ids))
                QCOMPARE(id + QStringLiteral(".desktop"),
                         QStringLiteral(TAVLO_DESKTOP_ENTRY).section(u'/', -1));
            QCOMPARE(ids.constFirst(), AppInfo::appIdentifier());
        } else if (platform != QLatin1String("xcb")) {
            QSKIP("no window system: the offscreen platform tells nobody about windows");
        }
    }
};

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TestDesktopIdentity test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_desktopidentity.moc"
