// The first launch of the real program with fresh user folders, as a user
// and a screen reader meet it: the welcome walkthrough, its permission rows,
// and the way out of it to the toolbar.
#include "TavloProcess.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace Tavlo::Test;

class E2eFirstLaunchTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void walkthroughLeadsToTheToolbar_data()
    {
        QTest::addColumn<bool>("withDevices");
        // This machine has no camera and no microphone.
        QTest::newRow("without camera and microphone") << false;
        QTest::newRow("with camera and microphone") << true;
    }

    void walkthroughLeadsToTheToolbar()
    {
        QFETCH(bool, withDevices);
        TempUserDirs dirs;
        TavloProcess tavlo(dirs);
        if (withDevices) {
            const QString unshare = QStandardPaths::findExecutable(u"unshare"_s);
            if (::geteuid() != 0 || unshare.isEmpty())
                QSKIP("needs root and unshare to give the program devices of its own");
            // Inside a chroot the root's mounts cannot be made private.
            if (QProcess::execute(unshare, {u"--mount"_s, u"--propagation"_s, u"private"_s, u"true"_s}) != 0)
                QSKIP("no mount namespace of its own can be made here (a chroot?)");
            tavlo.setLauncher(unshare, {u"--mount"_s, u"--propagation"_s, u"private"_s, u"bash"_s,
                                        QStringLiteral(TAVLO_E2E_DIR "/with-media-devices.sh")});
        }
        QString error;
        QVERIFY2(tavlo.start(&error), qPrintable(error));
        AtSpi &spi = E2eSession::instance().atSpi();

        QVERIFY2(tavlo.waitFor(Roles::Label, u"Welcome to Tavlo"_s), qPrintable(tavlo.dump()));
        for (const QString &row : {u"Camera"_s, u"Microphone"_s, u"Screen Recording"_s})
            QVERIFY2(tavlo.waitFor(Roles::Label, row), qPrintable(row));
        if (withDevices) {
            for (const QString &allowed : {u"Camera allowed"_s, u"Microphone allowed"_s})
                QVERIFY2(tavlo.waitFor(Roles::Label, allowed), qPrintable(tavlo.dump()));
        }
        E2eSession::screenshot(withDevices ? u"walkthrough-with-devices"_s : u"walkthrough"_s);

        // A way out that the user can take: Continue, or Continue anyway.
        const auto enabledWayOut = [](AtSpi &atSpi, const AtSpiNode &node) {
            const QString name = atSpi.name(node);
            return (name == u"Continue"_s || name == u"Continue anyway"_s) &&
                   Roles::Button.contains(atSpi.roleName(node)) &&
                   atSpi.hasState(node, AtSpi::State::Enabled);
        };
        const std::optional<AtSpiNode> wayOut = spi.waitFor(tavlo.app(), enabledWayOut, 60000);
        QVERIFY2(wayOut, qPrintable(u"no enabled Continue or Continue anyway button; the window:\n"_s +
                                    tavlo.dump()));
        if (withDevices)
            QCOMPARE(spi.name(*wayOut), u"Continue"_s);
        QVERIFY(spi.press(*wayOut));

        QVERIFY2(tavlo.waitFor(Roles::TextField, u"Meet link or code"_s), qPrintable(tavlo.dump()));
        QVERIFY(tavlo.waitFor(Roles::Button, u"Join"_s));
        QVERIFY(!spi.find(tavlo.app(), Roles::Label, u"Welcome to Tavlo"_s));
    }
};

int main(int argc, char **argv)
{
    E2eFirstLaunchTest test;
    return E2eSession::exec(argc, argv, test);
}

#include "tst_e2e_firstlaunch.moc"
