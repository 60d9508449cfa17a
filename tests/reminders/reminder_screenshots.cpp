// Shows the real reminder windows over another application's window and
// saves what the screen shows, for the pictures in docs/. Run it on a
// virtual display: scripts/reminder-screenshots.sh.
#include "core/app/Clock.h"
#include "core/app/KeyValueStore.h"
#include "core/app/MeetRouter.h"
#include "core/app/SettingsStore.h"
#include "core/calendar/GoogleCalendarService.h"
#include "core/reminders/ReminderService.h"
#include "gui/platform/DesktopNotifications.h"
#include "gui/platform/WindowSystem.h"
#include "gui/reminders/ReminderPanelController.h"
#include "gui/reminders/ReminderPanelView.h"
#include "gui/reminders/ReminderWindow.h"
#include "support/TempUserDirs.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimeZone>

#include <cstdio>
#include <memory>

using namespace Tavlo;

namespace {

// Reports every file on standard output as saved or FAILED, and returns the result so callers can
// add a failure to the count.
bool save(const QImage &image, const QString &path)
{
    const bool ok = image.save(path);
    std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(path));
    return ok;
}

// Lets pending events run and waits 600 ms so windows just shown or changed have been drawn, then
// grabs the whole primary screen.
QImage screen()
{
    QCoreApplication::processEvents();
    QTest::qWait(600);
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

// Every picture uses the same event id and a 30-minute meeting with a Meet link; only the title
// and start change.
CalendarEvent meeting(const QString &title, const QDateTime &start)
{
    CalendarEvent event;
    event.id = QStringLiteral("shot");
    event.summary = title;
    event.start = start;
    event.end = start.addSecs(1800);
    event.meetLink = QUrl(QStringLiteral("https://meet.google.com/abc-defg-hij"));
    return event;
}

} // namespace

int main(int argc, char *argv[])
{
    // Declared first, so it is destroyed last, after the application and every store that uses its
    // folders.
    Test::TempUserDirs dirs;
    QApplication app(argc, argv);
    // The pictures go to the folder in the first argument, or to the current folder when none is
    // given.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    // Returned as the exit code, so 0 means every picture was saved.
    int failures = 0;

    // Someone else's window, with the keyboard, under the reminders.
    QMainWindow other;
    other.setWindowTitle(QStringLiteral("Notes"));
    auto *editor = new QPlainTextEdit(&other);
    editor->setPlainText(
        QStringLiteral("Agenda\n\n- Release checklist\n- Design review feedback\n- Hiring update\n"));
    QFont big = editor->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    editor->setFont(big);
    other.setCentralWidget(editor);
    // Covers the whole free area of the screen, so the reminders are always drawn on top of it.
    other.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    other.show();
    // Takes the active window and the keyboard focus here so the end of the program can tell
    // whether the reminders took them away.
    other.activateWindow();
    editor->setFocus();
    (void)QTest::qWaitForWindowActive(&other);

    KeyValueStore defaults(dirs.settingsFile());
    SettingsStore settings(defaults);
    MeetRouter router(defaults);
    GoogleCalendarService calendar;
    // A fixed time that never moves; every meeting below is placed relative to it.
    ManualClock clock(QDateTime(QDate(2026, 3, 2), QTime(9, 56), QTimeZone::utc()));
    ReminderService service(calendar, settings, router, defaults, clock);
    // Held in a pointer so it can be destroyed later, before the notifying controller is made; it
    // gets no notifications, so the panel shows straight away.
    auto owned = std::make_unique<ReminderPanelController>(service, settings,
                                                           WindowSystem::createForPlatform(), nullptr);
    ReminderPanelController &controller = *owned;
    controller.beginObserving();
    std::printf("compositor: %s\n", controller.windowSystem().blendsTranslucentWindows() ? "yes" : "no");

    // The panel, four minutes ahead.
    calendar.setUpcomingTextOverrideForTest(CalendarEventList{
        meeting(QStringLiteral("Weekly design review with the platform team"), clock.now().addSecs(250))});
    // The meeting starts 250 seconds ahead, four minutes and ten seconds.
    service.evaluate();
    (void)QTest::qWaitFor([&] { return controller.panelWindow() && controller.panelWindow()->isVisible(); });
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // The top right corner of the free area, 561 by 240 pixels: with the free area's right edge at
    // 1919, it runs from x 1359 to 1919.
    const QRect corner(available.right() - 560, available.top(), 561, 240);
    failures += !save(screen().copy(corner), out + QStringLiteral("/reminder-panel.png"));

    // Its snooze choices.
    auto *view = qobject_cast<ReminderPanelView *>(controller.panelWindow()->content());
    // Found by object name; clicking it opens the snooze choices in the same panel.
    view->findChild<QPushButton *>(QStringLiteral("snoozeButton"))->click();
    failures += !save(screen().copy(corner), out + QStringLiteral("/reminder-panel-snooze.png"));

    // The full-screen alert, 45 seconds before the start.
    service.clear();
    // With full-screen reminders on and the meeting 45 seconds ahead, the alert is expected
    // instead of the panel.
    settings.setFullScreenRemindersEnabled(true);
    calendar.setUpcomingTextOverrideForTest(CalendarEventList{
        meeting(QStringLiteral("Weekly design review with the platform team"), clock.now().addSecs(45))});
    service.evaluate();
    (void)QTest::qWaitFor(
        [&] { return controller.fullScreenWindow() && controller.fullScreenWindow()->isVisible(); });
    // The alert covers the screen, so the whole grab is saved rather than the corner.
    failures += !save(screen(), out + QStringLiteral("/reminder-alert.png"));

    // The heads-up notification first, drawn by the desktop's notification
    // server in the same corner, then the panel once it has gone.
    service.clear();
    settings.setFullScreenRemindersEnabled(false);
    // Destroys the first controller and its windows before a second one observes the same service.
    owned.reset();
    ReminderPanelController notifying(service, settings, WindowSystem::createForPlatform(),
                                      DesktopNotifications::createForPlatform());
    notifying.beginObserving();
    calendar.setUpcomingTextOverrideForTest(CalendarEventList{
        meeting(QStringLiteral("Weekly design review with the platform team"), clock.now().addSecs(250))});
    service.evaluate();
    // No held reminder within the default wait is taken to mean no notification server answered,
    // and both heads-up pictures are skipped.
    if (QTest::qWaitFor([&] { return notifying.heldReminder().has_value(); })) {
        failures += !save(screen().copy(corner), out + QStringLiteral("/reminder-heads-up.png"));
        (void)QTest::qWaitFor([&] { return notifying.panelWindow() && notifying.panelWindow()->isVisible(); },
                              15000);
        // Taken after waiting up to 15 seconds for the panel to follow the notification.
        failures += !save(screen().copy(corner), out + QStringLiteral("/reminder-panel-after-heads-up.png"));
    } else {
        std::printf("no notification server: no heads-up pictures\n");
    }

    // Both the active window and the editor's focus must still be the other application's.
    const bool kept = QApplication::activeWindow() == &other && editor->hasFocus();
    std::printf("keyboard stayed with the other window: %s\n", kept ? "yes" : "no");
    return failures;
}
