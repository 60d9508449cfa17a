// The first window on screens of other sizes and scale factors: it opens
// within the screen's free area, its smallest size fits there, and the
// walkthrough (on a machine without camera or microphone) can always be
// scrolled to Continue, with no row squeezed.
//
// Each row runs this program again as a child on a screen of that size: on
// an X server of its own (Xvfb), or under Wayland on the compositor of the
// test session (whose output is 1920 x 1080) with the scale factor set.
#include "core/app/KeyValueStore.h"
#include "core/app/MeetRouter.h"
#include "core/app/SettingsStore.h"
#include "gui/onboarding/OnboardingView.h"
#include "gui/platform/DesktopApps.h"
#include "gui/platform/linux/MediaPermissionServiceLinux.h"
#include "gui/ui/MainWindow.h"
#include "support/TempUserDirs.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace Tavlo;
using namespace Qt::StringLiterals;

namespace {

constexpr char ChildVariable[] = "TAVLO_WINDOWFIT_CHILD";

// Starts an X server with one screen of the given size (WxHxD) for the
// command after it, and stops it afterwards.
const char *const OwnXServer = R"sh(
number_file="$(mktemp)"
Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null; rm -f "$number_file"' EXIT
for _ in $(seq 200); do
  [ -s "$number_file" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.05
done
[ -s "$number_file" ] || { echo "no X server started" >&2; exit 99; }
shift
DISPLAY=":$(tr -d '[:space:]' <"$number_file")" "$@"
)sh";

bool onWayland()
{
    return qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("wayland");
}

} // namespace

// What the child checks on the screen it was given.
class WindowFitChecks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstWindowAndWalkthroughFit()
    {
        Test::TempUserDirs dirs;
        KeyValueStore defaults(dirs.settingsFile());
        SettingsStore settings(defaults);
        MeetRouter router(defaults);
        // No devices and no sandbox: both rows say so at length.
        MediaPermissionServiceLinux::Environment env = MediaPermissionServiceLinux::Environment::detect();
        env.deviceFolder = dirs.root() + u"/dev"_s;
        env.sandboxAppId.clear();
        QVERIFY(QDir().mkpath(env.deviceFolder));
        MediaPermissionServiceLinux permissions(env, defaults, DesktopApps::shared());

        ContentView::Services services;
        services.router = &router;
        services.settings = &settings;
        MainWindow window(services, OnboardingView::Services{&settings, &permissions, &DesktopApps::shared(),
                                                             BrowserInstall::all()});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect available = window.screen()->availableGeometry();
        qInfo("screen %dx%d, available %dx%d, window %dx%d, minimum %dx%d", window.screen()->size().width(),
              window.screen()->size().height(), available.width(), available.height(), window.width(),
              window.height(), window.minimumSizeHint().width(), window.minimumSizeHint().height());

        // The first size, with room for a title bar, is within the free area
        // (give or take the pixel that a scale factor rounds).
        const int rounding = window.devicePixelRatioF() > 1 ? 1 : 0;
        QVERIFY2(window.width() + MainWindow::FrameAllowance.width() <= available.width() + rounding &&
                     window.height() + MainWindow::FrameAllowance.height() <= available.height() + rounding,
                 "the first window is larger than the screen");
        if (!onWayland()) {
            // Without a window manager nothing moves it: where Qt put it, it
            // is wholly on the screen.
            QVERIFY(available.contains(window.frameGeometry()));
        }
        // Its smallest size fits too, menu bar and all.
        const QSize smallest = window.minimumSizeHint().expandedTo(window.minimumSize());
        QVERIFY2(smallest.width() <= available.width() - MainWindow::FrameAllowance.width() &&
                     smallest.height() <= available.height() - MainWindow::FrameAllowance.height(),
                 qPrintable(u"smallest %1x%2"_s.arg(smallest.width()).arg(smallest.height())));

        // The walkthrough: every row as tall as it needs, Continue reachable.
        OnboardingView *walkthrough = window.onboarding();
        QVERIFY(walkthrough);
        QTRY_VERIFY(walkthrough->continueButton()->isEnabled());
        for (PermissionKind kind : Permissions::AllKinds) {
            QLabel *detail = walkthrough->detailLabel(kind);
            QTRY_VERIFY2(detail->height() >= detail->heightForWidth(detail->width()),
                         qPrintable(Permissions::title(kind)));
        }
        QScrollArea *scroll = walkthrough->scrollArea();
        scroll->ensureWidgetVisible(walkthrough->continueButton());
        QPushButton *next = walkthrough->continueButton();
        const QRect inViewport(next->mapTo(scroll->viewport(), QPoint(0, 0)), next->size());
        QVERIFY(scroll->viewport()->rect().contains(inViewport));
        const QRect inWindow(next->mapTo(&window, QPoint(0, 0)), next->size());
        QVERIFY(window.rect().contains(inWindow));
        QTRY_VERIFY(!next->visibleRegion().isEmpty());
        if (!onWayland())
            QVERIFY(available.contains(QRect(next->mapToGlobal(QPoint(0, 0)), next->size())));
        // (Pressing it would make the meeting view, which needs more than
        // this test gives the window.)
    }
};

// Runs the checks on each screen.
class WindowFitTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fitsTheScreen_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("scale");
        QTest::newRow("1280x800") << u"1280x800x24"_s << u"1"_s;
        QTest::newRow("1280x720") << u"1280x720x24"_s << u"1"_s;
        QTest::newRow("1366x768") << u"1366x768x24"_s << u"1"_s;
        QTest::newRow("1920x1080 at 2x") << u"1920x1080x24"_s << u"2"_s;
    }

    void fitsTheScreen()
    {
        QFETCH(QString, screen);
        QFETCH(QString, scale);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QLatin1String(ChildVariable), u"1"_s);
        environment.insert(u"QT_SCALE_FACTOR"_s, scale);
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        const QString self = QCoreApplication::applicationFilePath();
        if (onWayland()) {
            // The compositor of the session has one output, 1920 x 1080.
            if (screen != QLatin1String("1920x1080x24"))
                QSKIP("Wayland: the session's compositor has one output size");
            child.setProcessEnvironment(environment);
            child.start(self, {});
        } else {
            environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
            child.setProcessEnvironment(environment);
            child.start(u"bash"_s, {u"-c"_s, QString::fromLatin1(OwnXServer), u"windowfit"_s, screen, self});
        }
        QVERIFY(child.waitForStarted());
        QVERIFY(child.waitForFinished(120000));
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
    }
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(ChildVariable)) {
        qunsetenv(ChildVariable);
        QApplication app(argc, argv);
        WindowFitChecks checks;
        return QTest::qExec(&checks, argc, argv);
    }
    QCoreApplication app(argc, argv);
    WindowFitTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowfit.moc"
