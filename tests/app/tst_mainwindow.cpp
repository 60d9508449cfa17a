#include "core/app/KeyValueStore.h"
#include "core/app/MeetRouter.h"
#include "core/app/SettingsStore.h"
#include "gui/ui/MainWindow.h"
#include "support/TempUserDirs.h"

#include <QAction>
#include <QApplication>
#include <QTest>

using namespace Tavlo;

class TestMainWindow : public QObject
{
    Q_OBJECT

private:
    Test::TempUserDirs m_dirs;

    static QAction *action(MainWindow &window, const char *name)
    {
        return window.findChild<QAction *>(QString::fromLatin1(name));
    }

private Q_SLOTS:
    void titleSizesAndCommands()
    {
        KeyValueStore defaults(m_dirs.root() + QStringLiteral("/store.json"));
        SettingsStore settings(defaults);
        MeetRouter router(defaults);
        MainWindow window(router, settings);

        QCOMPARE(window.windowTitle(), u"Tavlo"_qs);
        QCOMPARE(window.size(), QSize(1280, 860));
        QCOMPARE(window.centralWidget()->minimumSize(), QSize(980, 640));

        struct Expected
        {
            const char *name;
            QString text;
            QKeySequence shortcut;
        };
        const Expected expected[] = {
            {"newMeetingAction", u"New Meeting"_qs, QKeySequence(u"Ctrl+N"_qs)},
            {"joinAction", u"Join by Link or Code\u2026"_qs, QKeySequence(u"Ctrl+J"_qs)},
            {"reloadAction", u"Reload Page"_qs, QKeySequence(u"Ctrl+R"_qs)},
        };
        for (const Expected &e : expected) {
            QAction *a = action(window, e.name);
            QVERIFY2(a, e.name);
            QCOMPARE(a->text(), e.text);
            QCOMPARE(a->shortcut(), e.shortcut);
        }

        action(window, "newMeetingAction")->trigger();
        QCOMPARE(router.destination().kind(), Destination::Kind::NewMeeting);

        const QUuid token = router.reloadToken();
        action(window, "reloadAction")->trigger();
        QVERIFY(router.reloadToken() != token);

        // Without a join field on screen the command does nothing; with one it focuses it.
        action(window, "joinAction")->trigger();
        int focused = 0;
        router.setJoinFieldFocusProxy([&focused] { ++focused; });
        action(window, "joinAction")->trigger();
        QCOMPARE(focused, 1);
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
