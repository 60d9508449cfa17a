#include "gui/reminders/WindowActivator.h"

#include <QApplication>
#include <QMainWindow>
#include <QTest>

using namespace Tavlo;

// Real windows on the offscreen (or virtual X) display.
class WindowActivatorTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bringsTheTitledWindowsForward()
    {
        QMainWindow main;
        main.setWindowTitle(QStringLiteral("Tavlo"));
        main.resize(400, 300);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));

        QWidget hidden;
        hidden.setWindowTitle(QStringLiteral("Settings"));

        // A reminder panel: frameless and a tool window; it must not take the
        // activation away from the main window.
        QWidget panel(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        panel.resize(200, 100);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        panel.activateWindow();
        QTRY_VERIFY(panel.isActiveWindow());

        main.showMinimized();
        QTRY_VERIFY(main.isMinimized());

        WindowActivator::shared().activateApplication();
        QTRY_VERIFY(main.isActiveWindow());
        QVERIFY(!main.isMinimized());
        QVERIFY(main.isVisible());
        QVERIFY(!hidden.isVisible());
        QVERIFY(!panel.isActiveWindow());
    }
};

QTEST_MAIN(WindowActivatorTest)
#include "tst_windowactivator.moc"
