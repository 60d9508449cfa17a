// Starting the updater at most once, only when configured and outside a
// sandbox, and offering a release it found.
#include "SignedFeed.h"
#include "support/HttpServerCompat.h"

#include "core/app/AppInfo.h"
#include "core/update/UpdateChecker.h"
#include "gui/update/UpdateController.h"

#include <QApplication>
#include <QHttpServer>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Tavlo;
using namespace Tavlo::Test;

// UpdateController keeps a single shared instance for the whole process. The tests run in the
// order they are declared and depend on it: the first ones must find no instance,
// startsOnceWhenConfigured creates it, and the offer test reuses it.
class TestUpdateController : public QObject
{
    Q_OBJECT

private:
    SigningKey m_key;
    QHttpServer m_server;
    QString m_feedUrl;
    QByteArray m_feedBody;

private Q_SLOTS:
    void initTestCase()
    {
        // Always answers with m_feedBody and the default status.
        m_server.route(QStringLiteral("/appcast.json"), [this] {
            return QHttpServerResponse(QByteArrayLiteral("application/json"), m_feedBody);
        });
        const quint16 port = listenOnLoopback(m_server);
        QVERIFY(port != 0);
        m_feedUrl = QStringLiteral("http://127.0.0.1:%1/appcast.json").arg(port);
    }

    // Runs first: nothing has started the updater yet.
    void notStartedWhenNotConfiguredOrSandboxed_data()
    {
        // Every row either lacks a feed or a key, or sets a sandbox variable, so none of them may
        // start the updater.
        QTest::addColumn<bool>("withFeed");
        QTest::addColumn<bool>("withKey");
        QTest::addColumn<QString>("sandboxVariable");
        QTest::newRow("ordinary build") << false << false << QString();
        QTest::newRow("feed, no key") << true << false << QString();
        QTest::newRow("system sandbox") << true << true << QStringLiteral("APP_SANDBOX_CONTAINER_ID");
        QTest::newRow("flatpak") << true << true << QStringLiteral("FLATPAK_ID");
        QTest::newRow("snap") << true << true << QStringLiteral("SNAP");
    }

    void notStartedWhenNotConfiguredOrSandboxed()
    {
        QFETCH(bool, withFeed);
        QFETCH(bool, withKey);
        QFETCH(QString, sandboxVariable);
        QProcessEnvironment env;
        // The value is non-empty, because an empty sandbox variable does not count as a sandbox.
        if (!sandboxVariable.isEmpty())
            env.insert(sandboxVariable, QStringLiteral("app.tavlo.Tavlo"));
        const UpdateConfiguration configuration{withFeed ? m_feedUrl : QString(),
                                                withKey ? m_key.publicKeyBase64() : QString()};
        // Both the false return and the absence of a shared instance are checked, so a refused
        // start leaves no state behind.
        QVERIFY(!UpdateController::startIfConfigured(configuration, env));
        QVERIFY(!UpdateController::shared());
    }

    void thisBuildIsNotConfigured()
    {
        // The default build has no feed, so start-up starts nothing.
        if (!UpdateConfiguration::fromBuild().feedUrl.isEmpty())
            QSKIP("this build is configured with an update feed");
        QVERIFY(!UpdateController::startIfConfigured());
        QVERIFY(!UpdateController::shared());
    }

    void startsOnceWhenConfigured()
    {
        const UpdateConfiguration configuration{m_feedUrl, m_key.publicKeyBase64()};
        QVERIFY(UpdateController::startIfConfigured(configuration, QProcessEnvironment()));
        UpdateController *controller = UpdateController::shared();
        QVERIFY(controller);
        QCOMPARE(controller->checker().feedUrl(), QUrl(m_feedUrl));

        // Later calls report the running updater, whatever they are given.
        QVERIFY(UpdateController::startIfConfigured(configuration, QProcessEnvironment()));
        // Once running, even an empty configuration returns true and leaves the existing instance
        // in place.
        QVERIFY(UpdateController::startIfConfigured({}, QProcessEnvironment()));
        QCOMPARE(UpdateController::shared(), controller);
    }

    // Depends on the instance made by startsOnceWhenConfigured; without it the first QVERIFY
    // fails.
    void offersTheDownloadPageOfASignedRelease()
    {
        UpdateController *controller = UpdateController::shared();
        QVERIFY(controller);
        QList<QUrl> opened;
        // Replaces the real URL opening, so clicking the button only records the URL and reports
        // success.
        controller->setUrlOpener([&](const QUrl &url) {
            opened.append(url);
            return true;
        });
        const QString page = QStringLiteral("https://tavlo.example.org/download?v=99.0");
        QJsonObject tampered = m_key.item(QStringLiteral("100.0"), page);
        // Signed as 100.0 and then relabelled 101.0, so it fails verification and 99.0 is the
        // release offered.
        tampered[QStringLiteral("version")] = QStringLiteral("101.0");
        m_feedBody = feedJson({m_key.item(QStringLiteral("99.0"), page), tampered});

        QTest::ignoreMessage(QtWarningMsg, "update 101.0 ignored: its signature does not verify");
        QTest::ignoreMessage(QtInfoMsg, "update 99.0 is available");
        controller->checker().checkNow();
        // The check runs asynchronously, so this polls with the event loop running until the offer
        // box exists.
        QTRY_VERIFY(controller->offer());
        QMessageBox *offer = controller->offer();
        QVERIFY(offer->isVisible());
        QCOMPARE(offer->windowModality(), Qt::NonModal);
        QCOMPARE(offer->text(),
                 QStringLiteral("Tavlo 99.0 is available. You have version %1.").arg(AppInfo::version()));

        QPushButton *open = nullptr;
        const QList<QAbstractButton *> buttons = offer->buttons();
        // The button is found by its text. A missing button or one that is not a QPushButton fails
        // the QVERIFY below.
        for (QAbstractButton *button : buttons) {
            if (button->text() == QLatin1String("Open Download Page"))
                open = qobject_cast<QPushButton *>(button);
        }
        QVERIFY(open);
        open->click();
        QCOMPARE(opened, QList<QUrl>{QUrl(page)});
        // After the click the offer goes away. It is polled because closing it may be deferred to
        // the event loop.
        QTRY_VERIFY(!controller->offer());
    }
};

int main(int argc, char **argv)
{
    // Without a display server the offscreen platform is used, so QApplication and the message box
    // can still be created.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestUpdateController test;
    // A full QApplication is needed here, unlike in the GUI-less tests, because the offer is a
    // widget.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_updatecontroller.moc"
