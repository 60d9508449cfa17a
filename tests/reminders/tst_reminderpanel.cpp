// The reminder windows on a real display (the virtual X server or the
// Wayland compositor of the test session, or the offscreen platform), driven
// by the real engine at chosen instants. Where a Wayland compositor places
// the windows, the test checks that Tavlo leaves that to it.
#include "ReminderTestFixture.h"

#include "gui/platform/WindowSystem.h"
#include "gui/reminders/FullScreenReminderView.h"
#include "gui/reminders/ReminderPanelController.h"
#include "gui/reminders/ReminderPanelView.h"
#include "gui/reminders/ReminderWindow.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTimeZone>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

#include <cstdlib>

using namespace Tavlo;
using namespace Tavlo::Test;

namespace {

struct PanelFixture : ReminderFixture
{
    ReminderPanelController controller{service, settings, WindowSystem::createForPlatform(), nullptr};
};

// Runs what the engine queued for the windows.
void deliver()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

QPushButton *buttonIn(QWidget *view, const char *name)
{
    return view ? view->findChild<QPushButton *>(QString::fromLatin1(name)) : nullptr;
}

QString labelText(QWidget *view, const char *name)
{
    auto *label = view ? view->findChild<QLabel *>(QString::fromLatin1(name)) : nullptr;
    return label ? label->text() : QString();
}

// A press, a move and a release of the left button, as the window sees
// them when the pointer drags it by its background.
void dragBackground(QWidget *window, QPoint from, QPoint by)
{
    const QPoint globalFrom = window->mapToGlobal(from);
    QMouseEvent press(QEvent::MouseButtonPress, from, globalFrom, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(window, &press);
    QMouseEvent move(QEvent::MouseMove, from + by, globalFrom + by, Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(window, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, from + by, globalFrom + by, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(window, &release);
}

// What an X11 window tells the window manager, read back from the X
// server: whether it takes input (WM_HINTS), the user time it was mapped
// with (_NET_WM_USER_TIME; 0 asks not to be focused) and its desktop
// (_NET_WM_DESKTOP; 0xFFFFFFFF is all of them).
struct WindowManagerHints
{
    bool read = false;
    bool acceptsInput = true;
    std::optional<quint32> userTime;
    std::optional<quint32> desktop;
};

WindowManagerHints windowManagerHints(QWidget *window)
{
    WindowManagerHints hints;
#if QT_CONFIG(xcb)
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || QGuiApplication::platformName() != QLatin1String("xcb"))
        return hints;
    xcb_connection_t *c = x11->connection();
    const auto id = xcb_window_t(window->winId());
    auto property = [c, id](xcb_atom_t name, xcb_atom_t type) {
        QList<quint32> values;
        xcb_get_property_reply_t *reply =
            xcb_get_property_reply(c, xcb_get_property(c, 0, id, name, type, 0, 16), nullptr);
        if (reply && reply->format == 32) {
            const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply));
            values = QList<quint32>(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return values;
    };
    const QList<quint32> wmHints = property(XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS);
    // flags, then input; bit 0 of the flags says the input field is set.
    hints.acceptsInput = wmHints.size() < 2 || !(wmHints[0] & 1) || wmHints[1] != 0;
    auto cardinal = [c, &property](const QByteArray &name) -> std::optional<quint32> {
        xcb_intern_atom_reply_t *atom =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()), nullptr);
        if (!atom)
            return std::nullopt;
        const QList<quint32> values = property(atom->atom, XCB_ATOM_CARDINAL);
        std::free(atom);
        return values.isEmpty() ? std::nullopt : std::optional(values.constFirst());
    };
    hints.userTime = cardinal("_NET_WM_USER_TIME");
    hints.desktop = cardinal("_NET_WM_DESKTOP");
    hints.read = true;
#else
    Q_UNUSED(window);
#endif
    return hints;
}

} // namespace

class ReminderPanelTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PanelFixture> f;

    ReminderPanelView *panelView() const
    {
        return f->controller.panelWindow()
                   ? qobject_cast<ReminderPanelView *>(f->controller.panelWindow()->content())
                   : nullptr;
    }
    FullScreenReminderView *fullScreenView() const
    {
        return f->controller.fullScreenWindow()
                   ? qobject_cast<FullScreenReminderView *>(f->controller.fullScreenWindow()->content())
                   : nullptr;
    }
    // Where the panel's card must sit: 14 px from the top and right edges of
    // the primary screen's available area.
    static QRect cardInCorner(QSize cardSize)
    {
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        return QRect(QPoint(available.x() + available.width() - 14 - cardSize.width(), available.y() + 14),
                     cardSize);
    }
    static QRect globalGeometry(QWidget *widget)
    {
        return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    }
    // X11: the panel goes in its corner and the alert covers the screen.
    // Wayland: the compositor places windows; there is no alert.
    bool placesOwnWindows() const { return f->controller.windowSystem().placesOwnWindows(); }
    // Where the window system places the panel, Tavlo never moves it.
    void verifyPanelInItsCorner()
    {
        QWidget *view = panelView();
        QVERIFY(view);
        if (placesOwnWindows())
            QCOMPARE(globalGeometry(view), cardInCorner(view->size()));
        else
            QVERIFY(!f->controller.panelWindow()->testAttribute(Qt::WA_Moved));
    }
    // Shown while wanted where windows place themselves; never made where
    // they cannot (the critical notification stands in for it).
    void verifyAlertShown()
    {
        if (placesOwnWindows()) {
            QVERIFY(f->controller.fullScreenWindow());
            QVERIFY(f->controller.fullScreenWindow()->isVisible());
        } else {
            QCOMPARE(f->controller.fullScreenWindow(), nullptr);
        }
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<PanelFixture>();
        f->controller.beginObserving();
        deliver();
    }
    void cleanup() { f.reset(); }

    void panelShowsTheReminderInTheTopRightCorner()
    {
        QCOMPARE(f->controller.panelWindow(), nullptr);
        f->setEvents({meeting(QStringLiteral("standup"), utc(9, 4, 10))});
        f->evaluateAt(utc(9, 0));
        deliver();

        ReminderWindow *panel = f->controller.panelWindow();
        QVERIFY(panel);
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        QCOMPARE(panel->windowTitle(), QStringLiteral("Meeting reminder"));
        ReminderPanelView *view = panelView();
        QVERIFY(view);
        QCOMPARE(view->width(), 340);
        verifyPanelInItsCorner();
        QCOMPARE(labelText(view, "titleLabel"), QStringLiteral("Meeting standup"));
        QCOMPARE(labelText(view, "countdownLabel"), QStringLiteral("starts in 4 min"));
        QVERIFY(buttonIn(view, "joinButton")->isEnabled());
        QVERIFY(buttonIn(view, "joinButton")->isVisible());
        QVERIFY(!view->showingSnoozeOptions());
        // Without the full-screen setting there is no alert.
        QCOMPARE(f->controller.fullScreenWindow(), nullptr);
    }

    // The countdown follows the engine's clock while the panel is up, and
    // its ticker stops with the window.
    void countdownTicksWhileShown()
    {
        f->setEvents({meeting(QStringLiteral("standup"), utc(9, 1, 5))});
        f->evaluateAt(utc(9, 0));
        deliver();
        ReminderPanelView *view = panelView();
        QVERIFY(view);
        QVERIFY(QTest::qWaitForWindowExposed(f->controller.panelWindow()));
        QCOMPARE(labelText(view, "countdownLabel"), QStringLiteral("starts in 1 min"));
        QVERIFY(view->isTicking());

        f->at(utc(9, 0, 20));
        QTRY_COMPARE(labelText(view, "countdownLabel"), QStringLiteral("starts in 45s"));
        QCOMPARE(view->now(), utc(9, 0, 20));

        f->service.clear();
        deliver();
        QVERIFY(!f->controller.panelWindow()->isVisible());
        QVERIFY(!view->isTicking());
    }

    void clearHidesBothWindowsAndTheNextReminderReusesThem()
    {
        f->settings.setFullScreenRemindersEnabled(true);
        f->setEvents({meeting(QStringLiteral("a"), utc(9, 1))});
        f->evaluateAt(utc(9, 0, 30));
        deliver();
        QPointer<ReminderWindow> panel = f->controller.panelWindow();
        QPointer<ReminderWindow> alert = f->controller.fullScreenWindow();
        QVERIFY(panel && panel->isVisible());
        verifyAlertShown();
        if (alert) {
            QCOMPARE(alert->windowTitle(), QStringLiteral("Meeting starting"));
            QCOMPARE(alert->geometry(), QGuiApplication::primaryScreen()->geometry());
            QCOMPARE(labelText(fullScreenView(), "countdownLabel"), QStringLiteral("Starts in 30s"));
        }
        QPointer<QWidget> firstPanelView = panelView();

        f->service.clear();
        deliver();
        QVERIFY(!panel->isVisible());
        QVERIFY(!alert || !alert->isVisible());

        f->setEvents({meeting(QStringLiteral("b"), utc(9, 2))});
        f->evaluateAt(utc(9, 1, 30));
        deliver();
        QCOMPARE(f->controller.panelWindow(), panel.data());
        QCOMPARE(f->controller.fullScreenWindow(), alert.data());
        QVERIFY(panel->isVisible());
        verifyAlertShown();
        QCOMPARE(panelView()->reminder().eventID, QStringLiteral("b"));
        if (alert)
            QCOMPARE(fullScreenView()->reminder().eventID, QStringLiteral("b"));
        // The content is built anew; the old one goes.
        QTRY_VERIFY(firstPanelView.isNull());
    }

    // When the alert comes up for a reminder already shown, the engine
    // assigns the reminder again: the panel starts over, collapsed and in
    // its corner, even after the user opened its choices and dragged it.
    // Where the compositor places windows, only it moves the panel, for a
    // drag as for a new reminder.
    void reassignedReminderCollapsesAndReturnsToTheCorner()
    {
        f->settings.setFullScreenRemindersEnabled(true);
        f->setEvents({meeting(QStringLiteral("a"), utc(9, 5))});
        f->evaluateAt(utc(9, 2));
        deliver();
        ReminderWindow *panel = f->controller.panelWindow();
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        QVERIFY(!f->controller.fullScreenWindow());

        buttonIn(panelView(), "snoozeButton")->click();
        QVERIFY(panelView()->showingSnoozeOptions());
        const QPoint before = panel->pos();
        dragBackground(panel, QPoint(panel->width() / 2, ReminderWindow::PanelShadowMargins.top() + 4),
                       QPoint(-300, 200));
        if (placesOwnWindows()) {
            QTRY_COMPARE(panel->pos(), before + QPoint(-300, 200));
        } else {
            deliver();
            QVERIFY(!panel->testAttribute(Qt::WA_Moved));
            QCOMPARE(panel->pos(), before);
        }

        QSignalSpy reminders(&f->service, &ReminderService::activeReminderChanged);
        f->evaluateAt(utc(9, 4, 30));
        QCOMPARE(reminders.count(), 1); // the same reminder, assigned again
        deliver();
        verifyAlertShown();
        QCOMPARE(f->controller.panelWindow(), panel);
        QVERIFY(!panelView()->showingSnoozeOptions());
        QVERIFY(buttonIn(panelView(), "joinButton")->isVisible());
        verifyPanelInItsCorner();
    }

    // Where there is no alert (Wayland), there is nothing to drag: the panel
    // is up, with the critical notification in the alert's place.
    void fullScreenAlertCannotBeDragged()
    {
        f->settings.setFullScreenRemindersEnabled(true);
        f->service.showTestReminder();
        deliver();
        verifyAlertShown();
        QVERIFY(f->controller.panelWindow()->isVisible());
        ReminderWindow *alert = f->controller.fullScreenWindow();
        if (!alert)
            return;
        QVERIFY(QTest::qWaitForWindowExposed(alert));
        const QRect before = alert->geometry();
        dragBackground(alert, QPoint(20, 20), QPoint(150, 90));
        deliver();
        QCOMPARE(alert->geometry(), before);
    }

    // "At start" after the start has passed snoozes to that past instant:
    // the panel goes, and the next pass brings the reminder back snoozed.
    void atStartAfterTheStartSnoozesToTheStart()
    {
        const QDateTime start = utc(9, 0);
        const CalendarEvent event = meeting(QStringLiteral("late"), start);
        f->setEvents({event});
        f->evaluateAt(utc(8, 57));
        deliver();
        f->at(utc(9, 1));
        panelView()->tick();
        QCOMPARE(labelText(panelView(), "countdownLabel"), QStringLiteral("starting now"));

        buttonIn(panelView(), "snoozeButton")->click();
        buttonIn(panelView(), "snoozeAtStartButton")->click();
        QCOMPARE(f->service.activeReminder(), std::nullopt);
        QCOMPARE(f->service.records().loadSnoozes().value(reminderKey(event.id, start)), start);
        deliver();
        QVERIFY(!f->controller.panelWindow()->isVisible());

        f->evaluateAt(utc(9, 1, 5));
        deliver();
        QVERIFY(f->controller.panelWindow()->isVisible());
        QCOMPARE(panelView()->reminder().trigger, Trigger::Snoozed);
        QCOMPARE(labelText(panelView(), "countdownLabel"), QStringLiteral("starting now (snoozed)"));
    }

    // Each of the panel's and the alert's actions reaches the engine. Without
    // the alert (Wayland) the panel's buttons of the same meaning do; the
    // notification's are checked with the notifications.
    void actionsCallTheEngine_data()
    {
        QTest::addColumn<bool>("fullScreen");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QStringList>("panelButtons");
        QTest::addColumn<QString>("outcome");
        const QStringList join{"joinButton"};
        const QStringList dismiss{"dismissButton"};
        const QStringList oneMinute{"snoozeButton", "snoozeOneMinuteButton"};
        QTest::newRow("panel: join") << false << join << join << "joined";
        QTest::newRow("panel: close mark") << false << dismiss << dismiss << "dismissed";
        QTest::newRow("panel: in 1 min") << false << oneMinute << oneMinute << "snoozed 09:01";
        const QStringList fiveMinutes{"snoozeButton", "snoozeFiveMinutesButton"};
        QTest::newRow("panel: in 5 min")
            << false << fiveMinutes << fiveMinutes << "snoozed 09:02"; // never past the start
        const QStringList atStart{"snoozeButton", "snoozeAtStartButton"};
        QTest::newRow("panel: at start") << false << atStart << atStart << "snoozed 09:02";
        QTest::newRow("alert: join") << true << join << join << "joined";
        QTest::newRow("alert: snooze 1 min")
            << true << QStringList{"snoozeButton"} << oneMinute << "snoozed 09:01";
        QTest::newRow("alert: dismiss") << true << dismiss << dismiss << "dismissed";
    }

    void actionsCallTheEngine()
    {
        QFETCH(bool, fullScreen);
        QFETCH(QStringList, buttons);
        QFETCH(QStringList, panelButtons);
        QFETCH(QString, outcome);
        f->settings.setFullScreenRemindersEnabled(true);
        const CalendarEvent event = meeting(QStringLiteral("x"), utc(9, 2));
        const QString key = reminderKey(event.id, *event.start);
        f->setEvents({event});
        f->evaluateAt(utc(9, 1, 30)); // panel and alert
        deliver();
        verifyAlertShown();
        if (fullScreen && !placesOwnWindows()) {
            fullScreen = false;
            buttons = panelButtons;
        }
        QWidget *view = fullScreen ? static_cast<QWidget *>(fullScreenView()) : panelView();
        QVERIFY(view);
        f->at(utc(9, 0));
        for (const QString &name : std::as_const(buttons)) {
            QPushButton *b = buttonIn(view, qPrintable(name));
            QVERIFY2(b, qPrintable(name));
            QVERIFY(b->isVisible());
            QTest::mouseClick(b, Qt::LeftButton);
        }
        QCOMPARE(f->service.activeReminder(), std::nullopt);
        if (outcome == QLatin1String("joined")) {
            QCOMPARE(f->router.destination().url(), *event.meetLink);
            QCOMPARE(f->activator.count, 1);
            QVERIFY(f->service.records().loadDismissals().contains(key));
        } else if (outcome == QLatin1String("dismissed")) {
            QCOMPARE(f->activator.count, 0);
            QVERIFY(f->service.records().loadDismissals().contains(key));
        } else {
            const QTime until = QTime::fromString(outcome.mid(8), QStringLiteral("hh:mm"));
            QCOMPARE(f->service.records().loadSnoozes().value(key),
                     QDateTime(utc(9, 0).date(), until, QTimeZone::utc()));
        }
        deliver();
        QVERIFY(!f->controller.panelWindow()->isVisible());
        QVERIFY(!f->controller.fullScreenWindow() || !f->controller.fullScreenWindow()->isVisible());
    }

    void snoozeThenBackChangesNothing()
    {
        f->setEvents({meeting(QStringLiteral("a"), utc(9, 3))});
        f->evaluateAt(utc(9, 0));
        deliver();
        const QJsonValue snoozesBefore = f->defaults.value(QStringLiteral("reminderSnoozes_v1"));
        const QJsonValue dismissedBefore = f->defaults.value(QStringLiteral("reminderDismissed_v1"));
        QSignalSpy reminders(&f->service, &ReminderService::activeReminderChanged);
        QSignalSpy shown(panelView(), &ReminderPanelView::showingSnoozeOptionsChanged);

        QTest::mouseClick(buttonIn(panelView(), "snoozeButton"), Qt::LeftButton);
        QVERIFY(panelView()->showingSnoozeOptions());
        QVERIFY(!buttonIn(panelView(), "joinButton")->isVisible());
        QVERIFY(buttonIn(panelView(), "snoozeAtStartButton")->isVisible());
        QTest::mouseClick(buttonIn(panelView(), "backButton"), Qt::LeftButton);
        QVERIFY(!panelView()->showingSnoozeOptions());
        QVERIFY(buttonIn(panelView(), "joinButton")->isVisible());
        QCOMPARE(shown.count(), 2);

        QCOMPARE(reminders.count(), 0);
        QVERIFY(f->service.activeReminder().has_value());
        QCOMPARE(f->defaults.value(QStringLiteral("reminderSnoozes_v1")), snoozesBefore);
        QCOMPARE(f->defaults.value(QStringLiteral("reminderDismissed_v1")), dismissedBefore);
    }

    void joinNeedsAMeetingLink_data()
    {
        QTest::addColumn<bool>("hasLink");
        QTest::newRow("with a link") << true;
        QTest::newRow("without a link") << false;
    }

    void joinNeedsAMeetingLink()
    {
        QFETCH(bool, hasLink);
        const std::optional<QUrl> link =
            hasLink ? std::optional(meetUrl(QStringLiteral("abc-defg-hij"))) : std::nullopt;
        f->setEvents({meeting(QStringLiteral("a"), utc(9, 3), link)});
        f->evaluateAt(utc(9, 0));
        deliver();
        QCOMPARE(buttonIn(panelView(), "joinButton")->isEnabled(), hasLink);
        // The engine never raises the alert without a link; shown anyway, it
        // offers no join either.
        FullScreenReminderView alert(f->service, *f->service.activeReminder(), false);
        QCOMPARE(buttonIn(&alert, "joinButton")->isEnabled(), hasLink);
    }

    // Showing either window leaves the keyboard where the user is typing.
    // A Wayland compositor decides that itself (Weston gives every new window
    // the keyboard, and there is no way to ask it not to); there, as
    // everywhere, the windows' buttons never take the keyboard, so keys typed
    // into them press nothing.
    void showingLeavesTheActiveWindowActive()
    {
        const bool wayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
        QMainWindow other;
        other.setWindowTitle(QStringLiteral("Editor"));
        auto *field = new QLineEdit(&other);
        other.setCentralWidget(field);
        other.resize(500, 300);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        // X11 activates it on request; a Wayland compositor gives a new
        // window the keyboard by itself.
        other.activateWindow();
        field->setFocus();
        QTRY_VERIFY(other.isActiveWindow());
        QTRY_VERIFY(field->hasFocus());

        f->settings.setFullScreenRemindersEnabled(true);
        f->service.showTestReminder();
        deliver();
        verifyAlertShown();
        QList<QWidget *> reminderWindows{f->controller.panelWindow()};
        if (f->controller.fullScreenWindow())
            reminderWindows << f->controller.fullScreenWindow();
        for (QWidget *window : std::as_const(reminderWindows))
            QVERIFY(QTest::qWaitForWindowExposed(window));
        // Time for an activation to arrive, had the windows asked for one.
        QTest::qWait(300);
        if (!wayland) {
            QCOMPARE(QApplication::activeWindow(), &other);
            QCOMPARE(QGuiApplication::focusWindow(), other.windowHandle());
            QVERIFY(field->hasFocus());
            for (QWidget *window : std::as_const(reminderWindows))
                QVERIFY2(!window->isActiveWindow(), qPrintable(window->objectName()));
        }

        // Keys that would press a focused or default button press nothing.
        for (QWidget *window : std::as_const(reminderWindows)) {
            QCOMPARE(window->focusWidget(), nullptr);
            for (const Qt::Key key :
                 {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_Tab})
                QTest::keyClick(window, key);
        }
        deliver();
        QVERIFY(f->service.activeReminder().has_value());
        QCOMPARE(f->activator.count, 0);
        QVERIFY(f->service.records().loadSnoozes().isEmpty());
        QVERIFY(f->service.records().loadDismissals().isEmpty());

        // X11: what keeps a window manager from giving them the keyboard (no
        // input wanted, mapped with user time 0), and they follow the user
        // to every desktop. Wayland has neither; the compositor decides.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return;
        for (QWidget *window : std::as_const(reminderWindows)) {
            const WindowManagerHints hints = windowManagerHints(window);
            QVERIFY(hints.read);
            QVERIFY2(!hints.acceptsInput, qPrintable(window->objectName()));
            QCOMPARE(hints.userTime, std::optional<quint32>(0));
            QCOMPARE(hints.desktop, std::optional<quint32>(0xFFFFFFFF));
        }
    }

    void beginObservingTwiceSubscribesOnce()
    {
        PanelFixture fresh;
        QSignalSpy panels(&fresh.controller, &ReminderPanelController::panelUpdated);
        QSignalSpy alerts(&fresh.controller, &ReminderPanelController::fullScreenUpdated);
        QVERIFY(!fresh.controller.isObserving());
        fresh.controller.beginObserving();
        fresh.controller.beginObserving();
        QVERIFY(fresh.controller.isObserving());
        deliver();
        // The current values, once.
        QCOMPARE(panels.count(), 1);
        QCOMPARE(alerts.count(), 1);

        fresh.settings.setFullScreenRemindersEnabled(true);
        fresh.service.showTestReminder();
        deliver();
        QCOMPARE(panels.count(), 2);
        QCOMPARE(alerts.count(), 2);
        // Every assignment arrives, also of an equal value, in order.
        fresh.service.clear();
        fresh.service.clear();
        deliver();
        QCOMPARE(panels.count(), 4);
        QCOMPARE(alerts.count(), 4);
        QCOMPARE(panels.last().constFirst().value<std::optional<Reminder>>(), std::nullopt);
    }
};

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ReminderPanelTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_reminderpanel.moc"
