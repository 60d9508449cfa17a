// The real program's life from outside: a setting changed in the Settings
// window is still set after a restart, closing the window with a tray on the
// desktop keeps Tavlo running until it is started again, and File ▸ Quit
// Tavlo ends the program with status 0.
#include "TavloProcess.h"
#include "WindowClose.h"

#include "support/FakeStatusNotifierWatcher.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace Tavlo::Test;

namespace {
const QString DarkMode = u"Dark mode for Meet & Calendar pages"_s;
}

class E2eLifecycleTest : public QObject
{
    Q_OBJECT

private:
    // Settings ▸ General through the File menu, as a user opens it; the
    // dark mode check box.
    std::optional<AtSpiNode> openDarkModeToggle(TavloProcess &tavlo)
    {
        AtSpi &spi = E2eSession::instance().atSpi();
        const std::optional<AtSpiNode> item =
            spi.find(tavlo.app(), Roles::MenuItem, u"Settings\u2026"_s, false);
        if (!item || !spi.press(*item)) {
            qWarning("no Settings\u2026 menu item to press; the program:\n%s", qPrintable(tavlo.dump()));
            return std::nullopt;
        }
        std::optional<AtSpiNode> settings;
        (void)QTest::qWaitFor(
            [&] {
                settings = tavlo.window(u"Tavlo Settings"_s);
                return settings.has_value();
            },
            60000);
        if (!settings)
            return std::nullopt;
        if (const std::optional<AtSpiNode> tab = tavlo.waitFor(Roles::Tab, u"General"_s, 30000, settings))
            spi.press(*tab);
        return tavlo.waitFor(Roles::CheckBox, DarkMode, 30000, settings);
    }

private Q_SLOTS:
    void settingSurvivesARestart()
    {
        TempUserDirs dirs;
        TavloProcess::writeSettings(dirs, {{u"onboardingCompleted"_s, true}});
        AtSpi &spi = E2eSession::instance().atSpi();
        {
            TavloProcess tavlo(dirs);
            QString error;
            QVERIFY2(tavlo.start(&error), qPrintable(error));
            const std::optional<AtSpiNode> toggle = openDarkModeToggle(tavlo);
            QVERIFY2(toggle, qPrintable(tavlo.dump()));
            QVERIFY(!spi.hasState(*toggle, AtSpi::State::Checked));
            QVERIFY(spi.toggle(*toggle));
            QTRY_VERIFY_WITH_TIMEOUT(spi.hasState(*toggle, AtSpi::State::Checked), 30000);
            E2eSession::screenshot(u"settings-general"_s);
            QVERIFY(tavlo.quitFromMenu());
            QCOMPARE(tavlo.waitForExit(), std::optional<int>(0));
        }
        TavloProcess tavlo(dirs);
        QString error;
        QVERIFY2(tavlo.start(&error), qPrintable(error));
        const std::optional<AtSpiNode> toggle = openDarkModeToggle(tavlo);
        QVERIFY2(toggle, qPrintable(tavlo.dump()));
        QVERIFY(spi.hasState(*toggle, AtSpi::State::Checked));
        QVERIFY(tavlo.quitFromMenu());
        QCOMPARE(tavlo.waitForExit(), std::optional<int>(0));
    }

    // With a tray on the desktop, closing the window keeps Tavlo running in
    // the tray; starting Tavlo again brings the window back; Quit ends it.
    void closeToTrayAndComeBack()
    {
        const std::unique_ptr<FakeBusService> panel = startStatusNotifierWatcher();
        QVERIFY(panel->isRegistered());
        TempUserDirs dirs;
        TavloProcess::writeSettings(dirs, {{u"onboardingCompleted"_s, true}});
        TavloProcess tavlo(dirs);
        QString error;
        QVERIFY2(tavlo.start(&error), qPrintable(error));
        QVERIFY2(tavlo.waitFor(Roles::TextField, u"Meet link or code"_s), qPrintable(tavlo.dump()));
        // Its icon is in the panel.
        QTRY_VERIFY_WITH_TIMEOUT(!FakeStatusNotifierWatcher::of(*panel)->items().isEmpty(), 30000);

        if (!requestWindowClose(tavlo.pid(), u"Tavlo"_s))
            QSKIP("no window manager's close here: only the compositor can ask a Wayland window to close");
        // As a user would, the close button is clicked again while the
        // window is still there (a busy machine may still be setting it up).
        bool closed = false;
        for (int click = 0; click < 12 && !closed; ++click) {
            if (click > 0)
                requestWindowClose(tavlo.pid(), u"Tavlo"_s);
            closed = QTest::qWaitFor([&] { return !tavlo.mainWindow().has_value(); }, 5000);
        }
        QVERIFY2(closed, qPrintable(tavlo.dump()));
        QVERIFY(tavlo.isRunning());

        // Started again from the desktop's menu: the window comes back.
        TavloProcess again(dirs);
        QVERIFY2(again.startDetached(&error), qPrintable(error));
        QCOMPARE(again.waitForExit(), std::optional<int>(0));
        QVERIFY2(QTest::qWaitFor([&] { return tavlo.mainWindow().has_value(); }, 60000),
                 qPrintable(tavlo.dump()));

        QVERIFY(tavlo.quitFromMenu());
        QCOMPARE(tavlo.waitForExit(), std::optional<int>(0));
    }

    void quitEndsTheProgram_data()
    {
        QTest::addColumn<bool>("onboarded");
        QTest::newRow("from the walkthrough") << false;
        QTest::newRow("from Meet") << true;
    }

    void quitEndsTheProgram()
    {
        QFETCH(bool, onboarded);
        TempUserDirs dirs;
        if (onboarded)
            TavloProcess::writeSettings(dirs, {{u"onboardingCompleted"_s, true}});
        TavloProcess tavlo(dirs);
        QString error;
        QVERIFY2(tavlo.start(&error), qPrintable(error));
        if (onboarded)
            QVERIFY2(tavlo.waitFor(Roles::TextField, u"Meet link or code"_s), qPrintable(tavlo.dump()));
        else
            QVERIFY2(tavlo.waitFor(Roles::Label, u"Welcome to Tavlo"_s), qPrintable(tavlo.dump()));
        QVERIFY(tavlo.quitFromMenu());
        QCOMPARE(tavlo.waitForExit(), std::optional<int>(0));
    }
};

int main(int argc, char **argv)
{
    E2eLifecycleTest test;
    return E2eSession::exec(argc, argv, test);
}

#include "tst_e2e_lifecycle.moc"
