// The settings window at its fixed size on a real display: nothing in any
// tab is squeezed below the size it needs or cut off at the side, and every
// tab has an icon. With TAVLO_SCREENSHOT_DIR set, it also saves a picture
// of each tab there (settings-<tab>.png).
#include "DesktopEntries.h"
#include "SettingsFixture.h"

#include "gui/companion/BrowserInstallSection.h"
#include "gui/permissions/PermissionBadge.h"
#include "gui/settings/GeneralSettingsTab.h"
#include "gui/settings/PermissionsSettingsTab.h"
#include "gui/settings/SettingsWindow.h"
#include "gui/ui/Icons.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

using namespace Tavlo;
using namespace Tavlo::Test;

namespace {

bool hasInk(const QIcon &icon)
{
    const QImage image = icon.pixmap(QSize(16, 16)).toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
        }
    }
    return false;
}

} // namespace

class SettingsWindowLayoutTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyTabFitsTheFixedWindow_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("file");
        QTest::newRow("General") << 0 << "settings-general.png";
        QTest::newRow("Calendar") << 1 << "settings-calendar.png";
        QTest::newRow("Reminders") << 2 << "settings-reminders.png";
        QTest::newRow("Permissions") << 3 << "settings-permissions.png";
        QTest::newRow("About") << 4 << "settings-about.png";
    }

    void everyTabFitsTheFixedWindow()
    {
        QFETCH(int, tab);
        QFETCH(QString, file);

        SettingsFixture fixture(/*signedIn=*/true);
        QVERIFY(fixture.addDevice(QStringLiteral("video0")));
        // Every optional part on screen: the stepper, the picker, a secret
        // already stored, a camera answer to forget.
        fixture.settings.setFullScreenRemindersEnabled(true);
        fixture.settings.setMeetCameraAllowed(true);
        fixture.keychain.set(QStringLiteral("a-secret"),
                             QString::fromLatin1(KeychainStore::ClientSecretAccount));

        SettingsWindow window(fixture.services());
        window.tabs()->setCurrentIndex(tab);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.size(), SettingsWindow::FixedSize);
        QVERIFY2(hasInk(window.tabs()->tabIcon(tab)), "the tab has no visible icon");
        if (tab == 0)
            QTRY_COMPARE(window.generalTab()->browserSection()->browsers().size(), 3);

        auto *page = qobject_cast<QScrollArea *>(window.tabs()->widget(tab));
        QVERIFY(page);
        QWidget *content = page->widget();
        QVERIFY2(content->minimumSizeHint().width() <= page->viewport()->width(),
                 qPrintable(QStringLiteral("content needs %1 px, the tab has %2")
                                .arg(content->minimumSizeHint().width())
                                .arg(page->viewport()->width())));

        const QList<QWidget *> widgets = content->findChildren<QWidget *>();
        for (QWidget *widget : widgets) {
            if (!widget->isVisibleTo(content))
                continue;
            const bool control = qobject_cast<QAbstractButton *>(widget) ||
                                 qobject_cast<QLineEdit *>(widget) || qobject_cast<QSpinBox *>(widget);
            auto *label = qobject_cast<QLabel *>(widget);
            if (control || (label && !label->wordWrap())) {
                QVERIFY2(widget->width() >= widget->minimumSizeHint().width(),
                         qPrintable(widget->accessibleName() + QStringLiteral(" is squeezed")));
            }
            if (label && label->wordWrap()) {
                QVERIFY2(widget->height() >= label->heightForWidth(widget->width()),
                         qPrintable(label->text() + QStringLiteral(" is cut off at the bottom")));
            }
            // A lone "&" would turn the next letter into an underlined
            // shortcut instead of showing the text as written.
            QString shown;
            if (auto *button = qobject_cast<QAbstractButton *>(widget))
                shown = button->text();
            else if (auto *box = qobject_cast<QGroupBox *>(widget))
                shown = box->title();
            QVERIFY2(!QString(shown).remove(QStringLiteral("&&")).contains(u'&'), qPrintable(shown));

            const QRect inContent(widget->mapTo(content, QPoint(0, 0)), widget->size());
            QVERIFY2(inContent.right() <= content->width(),
                     qPrintable(widget->accessibleName() + QStringLiteral(" runs past the right edge")));
        }

        const QByteArray folder = qgetenv("TAVLO_SCREENSHOT_DIR");
        if (!folder.isEmpty()) {
            QVERIFY(window.grab().save(QFile::decodeName(folder) + u'/' + file));
            // The browser companion section is at the bottom of its tab.
            if (page->verticalScrollBar()->maximum() > 0) {
                page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum());
                QVERIFY(window.grab().save(
                    QFile::decodeName(folder) + u'/' +
                    QString(file).replace(QStringLiteral(".png"), QStringLiteral("-end.png"))));
            }
        }

        // The longest badge fits beside the longest title.
        if (tab == 3) {
            PermissionBadge *badge = window.permissionsTab()->badge(PermissionKind::Microphone);
            badge->setBadge(
                Permissions::settingsBadge(PermissionKind::Microphone, false, AuthorizationStatus::Denied));
            QTRY_VERIFY(badge->width() >= badge->minimumSizeHint().width());
            QVERIFY(content->minimumSizeHint().width() <= page->viewport()->width());
        }
    }

    void permissionsTabSaysWhatHolds()
    {
        // No devices; GNOME's camera panel is installed (main()).
        SettingsFixture fixture;
        SettingsWindow window(fixture.services());
        window.tabs()->setCurrentIndex(3);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        PermissionsSettingsTab *tab = window.permissionsTab();
        QCOMPARE(tab->badge(PermissionKind::Camera)->text(), QStringLiteral("No camera found"));
        QCOMPARE(tab->badge(PermissionKind::Microphone)->text(), QStringLiteral("No microphone found"));
        // The caption points at buttons only when there are some below it.
        QTRY_VERIFY(tab->openSettingsButton(PermissionKind::Camera)->isVisible());
        tab->refresh();
        QCOMPARE(tab->mediaCaption()->text(), Permissions::settingsMediaCaption(true));
        QCOMPARE(tab->mediaCaption()->accessibleName(), tab->mediaCaption()->text());

        // "Ask again" always says what it did: here (X11) there is nothing
        // to ask.
        QVERIFY(!tab->askAgainNote()->isVisible());
        QTest::mouseClick(tab->askAgainButton(), Qt::LeftButton);
        QLabel *note = tab->askAgainNote();
        QVERIFY(note->isVisible());
        QCOMPARE(note->text(), Permissions::screenRecordingAskNote(AuthorizationStatus::Authorized));
        QCOMPARE(note->accessibleDescription(), note->text());
        QVERIFY(!note->accessibleName().isEmpty());
        QTRY_VERIFY(note->height() >= note->heightForWidth(note->width()));
    }
};

int main(int argc, char **argv)
{
    // Browsers for the companion section, before anything asks GIO.
    DesktopEntries browsers;
    const QString program = browsers.recordingProgram(QStringLiteral("browser"));
    DesktopEntries::writeEntry(browsers.systemApplications(), QStringLiteral("google-chrome.desktop"),
                               QStringLiteral("Google Chrome"), program + QStringLiteral(" %U"));
    DesktopEntries::writeEntry(browsers.systemApplications(), QStringLiteral("firefox-esr.desktop"),
                               QStringLiteral("Firefox ESR"), program + QStringLiteral(" %u"));
    DesktopEntries::writeEntry(browsers.flatpakApplications(),
                               QStringLiteral("org.chromium.Chromium.desktop"), QStringLiteral("Chromium"),
                               program + QStringLiteral(" @@u %U @@"));
    // A desktop with GNOME's camera panel: the button that opens it shows.
    DesktopEntries::writeEntry(browsers.systemApplications(), QStringLiteral("gnome-camera-panel.desktop"),
                               QStringLiteral("Camera"), program + QStringLiteral(" camera"));
    browsers.install();

    QApplication app(argc, argv);
    // The icon themes as the application finds them (XDG_DATA_DIRS now
    // names the test's folders only), and the fallback theme the main
    // window sets up before the settings window can be opened.
    QIcon::setThemeSearchPaths(QIcon::themeSearchPaths() << QStringLiteral("/usr/local/share/icons")
                                                         << QStringLiteral("/usr/share/icons"));
    Icons::installFallbackTheme();
    SettingsWindowLayoutTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settingswindowlayout.moc"
