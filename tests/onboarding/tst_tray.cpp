// The tray against a fake StatusNotifierWatcher on a session bus of the
// test's own: Qt's tray icon registers a StatusNotifierItem with it, and the
// test activates that item over D-Bus as a desktop's panel does.
#include "../settings/FakePortalServices.h"

#include "core/app/KeyValueStore.h"
#include "core/app/MeetRouter.h"
#include "core/app/SettingsStore.h"
#include "gui/platform/DesktopApps.h"
#include "gui/platform/DesktopNotifications.h"
#include "gui/platform/linux/MediaPermissionServiceLinux.h"
#include "gui/tray/MainWindowTray.h"
#include "gui/tray/TrayMenu.h"
#include "gui/ui/MainWindow.h"
#include "support/FakeStatusNotifierWatcher.h"
#include "support/PrivateBus.h"
#include "support/TempUserDirs.h"

#include <QAction>
#include <QApplication>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace Tavlo;
using namespace Qt::StringLiterals;
using namespace Tavlo::Test;

namespace {

// main() sets this before re-running the test on a private session bus, so a run that sees it is
// already on that bus; the no-watcher child has it removed so that it starts yet another bus of
// its own.
constexpr char OwnBusVariable[] = "TAVLO_TRAY_OWN_BUS";
// Set only for the child run. There main() starts no watcher, and initTestCase accepts a missing
// tray.
constexpr char NoWatcherVariable[] = "TAVLO_TRAY_NO_WATCHER";

// The panel's watcher, made in main() before the application asks for a tray.
FakeBusService *g_watcher = nullptr;

// Empty when no watcher was started, as in the child run, which makes activateItem() fail there.
QStringList registeredItems()
{
    return g_watcher ? FakeStatusNotifierWatcher::of(*g_watcher)->items() : QStringList();
}

// Records what would go to the desktop's notification area.
class RecordedNotifications final : public DesktopNotifications
{
public:
    // Returns the new count as the id: the first notice gets 1, the second 2. close() removes
    // nothing, so the ids stay distinct.
    quint32 notify(const Notification &notification, quint32) override
    {
        shown << notification;
        return quint32(shown.size());
    }
    void close(quint32) override {}
    QList<Notification> shown;
};

// Stands in for xdg-open, first on PATH: notes each address it is given, one
// per line, and ends as xdg-open does when the desktop took it.
class BrowserStandIn final
{
public:
    // Writes a shell script that appends its first argument to a file named "opened" beside it.
    // Its exit status is printf's, 0 on success. Prepending the folder to PATH puts the script
    // ahead of any other xdg-open.
    BrowserStandIn()
    {
        const QString script = m_dir.filePath(QStringLiteral("xdg-open"));
        QFile file(script);
        if (file.open(QIODevice::WriteOnly)) {
            file.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$(dirname \"$0\")/opened\"\n");
            file.close();
            file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        }
        qputenv("PATH", (m_dir.path() + u':').toLocal8Bit() + qgetenv("PATH"));
    }
    // Splitting on '\n' leaves an empty last piece after the final newline, so empty lines are
    // skipped. A missing file, as after clear(), gives an empty list.
    QList<QUrl> opened() const
    {
        QFile file(m_dir.filePath(QStringLiteral("opened")));
        QList<QUrl> urls;
        if (file.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> lines = file.readAll().split('\n');
            for (const QByteArray &line : lines) {
                if (!line.isEmpty())
                    urls << QUrl(QString::fromUtf8(line));
            }
        }
        return urls;
    }
    // Lets a test compare only the addresses opened after this call.
    void clear() { QFile::remove(m_dir.filePath(QStringLiteral("opened"))); }

private:
    QTemporaryDir m_dir;
};

} // namespace

class TrayTest : public QObject
{
    Q_OBJECT

private:
    // Members are built in declaration order. m_defaults needs m_dirs' settings file, and
    // m_settings and m_router both read m_defaults, so this order must stay.
    TempUserDirs m_dirs;
    KeyValueStore m_defaults{m_dirs.settingsFile()};
    SettingsStore m_settings{m_defaults};
    MeetRouter m_router{m_defaults};
    std::unique_ptr<MediaPermissionServiceLinux> m_permissions;
    std::unique_ptr<MainWindow> m_window;
    RecordedNotifications m_notifications;
    BrowserStandIn m_browser;
    // Null when MainWindowTray::attach gives no tray. The tests below then skip, and the
    // no-watcher test takes its child-side branch.
    TrayIcon *m_tray = nullptr;

    TrayPopup *popup() const { return m_tray->popup(); }

    // Shows the popup the way a panel does: Activate on the registered item.
    bool activateItem()
    {
        const QStringList items = registeredItems();
        if (items.isEmpty())
            return false;
        // The most recently registered item is taken when more than one is listed.
        const QString service = items.constLast();
        QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/StatusNotifierItem"),
                                                           QStringLiteral("org.kde.StatusNotifierItem"),
                                                           QStringLiteral("Activate"));
        // Activate's two arguments are the x and y where the panel was clicked.
        call << 10 << 10;
        // The item is served by this same process, so the wait lets events be handled. After 5000
        // ms an error reply comes back instead, and the method returns false.
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::BlockWithGui, 5000);
        return reply.type() == QDBusMessage::ReplyMessage;
    }

    // The window closed to the tray, the popup open.
    bool openPopupWithWindowClosed()
    {
        // With a tray, closing only hides the window: quitOnLastWindowClosed is off, as
        // registersAnItemWithTheWatcher checks.
        m_window->close();
        if (m_window->isVisible() || !activateItem())
            return false;
        // The popup shows through the event loop after the D-Bus call returns, hence the wait.
        return QTest::qWaitFor([this] { return popup()->isVisible(); }, 5000);
    }

    void makeWindow()
    {
        MediaPermissionServiceLinux::Environment env;
        env.deviceFolder = m_dirs.root() + QStringLiteral("/dev");
        QDir().mkpath(env.deviceFolder);
        m_permissions = std::make_unique<MediaPermissionServiceLinux>(env, m_defaults, DesktopApps::shared());
        ContentView::Services content;
        content.router = &m_router;
        content.settings = &m_settings;
        // The walkthrough stays on screen: nothing here loads a page.
        OnboardingView::Services onboarding{&m_settings, m_permissions.get(), &DesktopApps::shared(), {}};
        m_window = std::make_unique<MainWindow>(content, onboarding);
    }

private Q_SLOTS:
    void initTestCase()
    {
        makeWindow();
        // Attached in the child run too. There the early return below accepts a null result.
        m_tray = MainWindowTray::attach(*m_window, &m_notifications, this);
        if (qEnvironmentVariableIsSet(NoWatcherVariable))
            return;
        QVERIFY(m_tray);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanupTestCase()
    {
        // The tray goes first, while the window it was attached to still exists.
        delete m_tray;
        m_window.reset();
    }

    void registersAnItemWithTheWatcher()
    {
        if (!m_tray)
            QSKIP("no tray in this run");
        QCOMPARE(m_tray->icon()->toolTip(), u"Tavlo"_s);
        QVERIFY(!m_tray->icon()->icon().isNull());
        QVERIFY(m_tray->icon()->isVisible());
        // Retried: the item reaches the watcher over D-Bus, not within attach().
        QTRY_VERIFY(!registeredItems().isEmpty());
        QVERIFY(!QApplication::quitOnLastWindowClosed());
    }

    void activatingShowsThePopup()
    {
        if (!m_tray)
            QSKIP("no tray in this run");
        QTRY_VERIFY(activateItem());
        QTRY_VERIFY(popup()->isVisible());
        QVERIFY(popup()->windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(popup()->width(), TrayPopup::Width);
        QCOMPARE(popup()->joinField()->placeholderText(), u"Meet link or code"_s);
        // Clicking elsewhere closes it.
        QTest::mouseClick(popup(), Qt::LeftButton, {}, QPoint(-20, -20));
        QTRY_VERIFY(!popup()->isVisible());
    }

    void joinWithABareCodeJoinsAndRaisesTheWindow()
    {
        if (!m_tray)
            QSKIP("no tray in this run");
        QVERIFY(openPopupWithWindowClosed());
        // The padding is trimmed: the code alone ends up in the URL checked below.
        QTest::keyClicks(popup()->joinField(), u"  abc-defg-hij "_s);
        QVERIFY(popup()->joinButton()->isEnabled());
        QTest::keyClick(popup()->joinField(), Qt::Key_Return);
        QCOMPARE(m_router.destination().url(), QUrl(u"https://meet.google.com/abc-defg-hij"_s));
        QVERIFY(popup()->joinField()->text().isEmpty());
        QVERIFY(!popup()->isVisible());
        QVERIFY(m_window->isVisible());
        QTRY_VERIFY(m_window->isActiveWindow());
    }

    void aWordClearsTheFieldAndNavigatesNowhere()
    {
        if (!m_tray)
            QSKIP("no tray in this run");
        // Starting from home makes the comparison below meaningful whatever an earlier test left.
        m_router.setDestination(Destination::home());
        QVERIFY(openPopupWithWindowClosed());
        // Neither a link nor a code: the field is cleared and the window raised, but the
        // destination stays home.
        QTest::keyClicks(popup()->joinField(), u"hello"_s);
        QTest::mouseClick(popup()->joinButton(), Qt::LeftButton);
        QCOMPARE(m_router.destination(), Destination::home());
        QVERIFY(popup()->joinField()->text().isEmpty());
        QVERIFY(m_window->isVisible());
        QTRY_VERIFY(m_window->isActiveWindow());
    }

    void blankTextCannotJoin()
    {
        if (!m_tray)
            QSKIP("no tray in this run");
        m_router.setDestination(Destination::home());
        QVERIFY(openPopupWithWindowClosed());
        // Only whitespace: the button stays disabled and Return is ignored. The popup stays open
        // and the window stays hidden, so the test hides the popup itself.
        QTest::keyClicks(popup()->joinField(), u" \t "_s);
        QVERIFY(!popup()->joinButton()->isEnabled());
        QTest::keyClick(popup()->joinField(), Qt::Key_Return);
        QCOMPARE(m_router.destination(), Destination::home());
        QVERIFY(popup()->isVisible());
        QVERIFY(!m_window->isVisible());
        popup()->hide();
    }

    void destinationsGoThroughTheRouterAndTheBrowserRaisesNothing()
    {
        if (!m_tray)
            QSKIP("no tray in this run");
        QVERIFY(openPopupWithWindowClosed());
        popup()->findChild<QToolButton *>(u"trayCalendarButton"_s)->click();
        QCOMPARE(m_router.destination(), Destination::calendar());
        QVERIFY(!popup()->isVisible());
        QVERIFY(m_window->isVisible());

        // Saved as the last destination.
        MeetRouter again(m_defaults);
        QCOMPARE(again.destination().url(), Destination::calendar().url());

        QVERIFY(openPopupWithWindowClosed());
        popup()->findChild<QToolButton *>(u"trayNewMeetingButton"_s)->click();
        QCOMPARE(m_router.destination().kind(), Destination::Kind::NewMeeting);
        QVERIFY(m_window->isVisible());

        // Ctrl+N in the popup does the same.
        m_router.setDestination(Destination::home());
        QVERIFY(openPopupWithWindowClosed());
        QTest::keyClick(popup()->joinField(), Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(m_router.destination().kind(), Destination::Kind::NewMeeting);
        QVERIFY(!popup()->isVisible());
        QVERIFY(m_window->isVisible());

        QVERIFY(openPopupWithWindowClosed());
        m_browser.clear();
        popup()->findChild<QToolButton *>(u"trayOpenInBrowserButton"_s)->click();
        QTRY_COMPARE(m_browser.opened(), QList<QUrl>{Destination::home().url()});
        QVERIFY(!m_window->isVisible());
        // Left visible for the tests that follow.
        m_window->show();
    }

    void contextMenuHoldsTheSameActions()
    {
        if (!m_tray)
            QSKIP("no tray in this run");
        QMenu *menu = m_tray->icon()->contextMenu();
        QVERIFY(menu);
        QStringList names;
        // Separators become "-", so the comparison checks their position as well as the order of
        // the actions.
        for (QAction *action : menu->actions())
            names << (action->isSeparator() ? u"-"_s : action->objectName());
        QCOMPARE(names, (QStringList{u"trayNewMeeting"_s, u"trayJoin"_s, u"trayHome"_s, u"trayCalendar"_s,
                                     u"-"_s, u"trayOpenInBrowser"_s, u"quitAction"_s}));
        // The popup's buttons are those very actions.
        int buttons = 0;
        // Not the join field's clear button, which is inside the field.
        for (QToolButton *button :
             popup()->findChildren<QToolButton *>(QString(), Qt::FindDirectChildrenOnly)) {
            QVERIFY2(menu->actions().contains(button->defaultAction()), qPrintable(button->objectName()));
            ++buttons;
        }
        // Five of the six non-separator menu actions have a button in the popup.
        QCOMPARE(buttons, 5);
        // The quit entry is the main window's: every way of quitting is one.
        QCOMPARE(m_tray->actions()->quit(), m_window->quitAction());

        // "Join by link or code…" opens the popup, ready for typing.
        popup()->hide();
        // Triggering shows the popup at once, without waiting on the event loop.
        m_tray->joinEntry()->trigger();
        QVERIFY(popup()->isVisible());
        popup()->hide();
    }

    void closingHidesTheWindowAndSaysSoOnce()
    {
        if (!m_tray)
            QSKIP("no tray in this run");
        // Earlier tests already closed the window to the tray and may have raised the notice.
        // After two more closes the total must still be one, so it appears at most once per
        // process.
        const qsizetype before = m_notifications.shown.size();
        QVERIFY(before <= 1);
        m_window->show();
        m_window->close();
        m_window->show();
        m_window->close();
        QVERIFY(!m_window->isVisible());
        QCOMPARE(m_notifications.shown.size(), 1);
        QCOMPARE(m_notifications.shown.constFirst().summary, u"Tavlo is still running"_s);
        m_window->show();
    }

    // The desktop decides once per process whether it has a tray, so the
    // case without one runs in a child process with no watcher on its bus.
    void withoutAWatcherThereIsNoTrayAndClosingQuits()
    {
        // The parent side: it re-runs this binary with only this test function's name, so QTest
        // runs just that function in the child.
        if (m_tray) {
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // Without this variable, the child's main() starts a new private bus, which has no
            // watcher on it.
            env.remove(QString::fromLatin1(OwnBusVariable));
            env.insert(QString::fromLatin1(NoWatcherVariable), u"1"_s);
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QCoreApplication::applicationFilePath(),
                        {u"withoutAWatcherThereIsNoTrayAndClosingQuits"_s});
            QVERIFY(child.waitForFinished(60000));
            // A nonzero exit code means a check in the child failed.
            QCOMPARE(child.exitCode(), 0);
            return;
        }
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        QVERIFY(QApplication::quitOnLastWindowClosed());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // The application's own event loop ends when the window closes; if
        // it did not, the guard would end it with a failure status.
        QTimer::singleShot(0, m_window.get(), [this] { m_window->close(); });
        QTimer guard;
        guard.setSingleShot(true);
        // exit(1) makes exec() return 1, which fails the comparison that follows.
        connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
        guard.start(30000);
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(!m_window->isVisible());
        // Without a tray, closing quits and shows no "still running" notice.
        QVERIFY(m_notifications.shown.isEmpty());
    }
};

int main(int argc, char **argv)
{
    // The first run re-executes itself on a private session bus and returns that run's status.
    if (!qEnvironmentVariableIsSet(OwnBusVariable)) {
        qputenv(OwnBusVariable, "1");
        return Tavlo::Test::execOnOwnSessionBus(argc, argv);
    }
    QApplication app(argc, argv);
    // Up before anything asks whether there is a tray: Qt asks once.
    std::unique_ptr<FakeBusService> watcher;
    if (!qEnvironmentVariableIsSet(NoWatcherVariable)) {
        watcher = startStatusNotifierWatcher();
        // A watcher that could not take the well-known name would leave the tray tests
        // meaningless, so the run stops.
        if (!watcher->isRegistered())
            qFatal("cannot own org.kde.StatusNotifierWatcher");
        g_watcher = watcher.get();
    }
    TrayTest test;
    const int status = QTest::qExec(&test, argc, argv);
    // Cleared before the watcher is destroyed, so registeredItems() never reaches a destroyed
    // watcher.
    g_watcher = nullptr;
    watcher.reset();
    return status;
}

#include "tst_tray.moc"
