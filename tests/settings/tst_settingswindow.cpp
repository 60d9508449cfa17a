// The settings window itself, on a real display, with the real settings
// store, keyring (gnome-keyring in the test session), router, calendar
// service and reminder engine.
#include "DesktopEntries.h"
#include "FakePortalServices.h"
#include "SettingsFixture.h"

#include "core/app/AppInfo.h"
#include "core/app/CredentialsResource.h"
#include "gui/app/CallControls.h"
#include "gui/app/CallStateManager.h"
#include "gui/permissions/PermissionBadge.h"
#include "gui/platform/PowerInhibitor.h"
#include "gui/settings/AboutSettingsTab.h"
#include "gui/settings/CalendarSettingsTab.h"
#include "gui/settings/GeneralSettingsTab.h"
#include "gui/settings/PermissionsSettingsTab.h"
#include "gui/settings/RemindersSettingsTab.h"
#include "gui/settings/SettingsWindow.h"
#include "support/PrivateBus.h"

#include <QApplication>
#include <QCheckBox>
#include <QDBusMetaType>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

using namespace Tavlo;
using namespace Tavlo::Test;

namespace {

// Points at the DesktopEntries local in main, set before QApplication is built and valid for the
// whole run; tests use it to write and remove desktop entries.
DesktopEntries *entries = nullptr;

// Account names of the two keyring entries, converted once from the KeychainStore constants.
const QString SecretAccount = QString::fromLatin1(KeychainStore::ClientSecretAccount);
const QString RefreshAccount = QString::fromLatin1(KeychainStore::RefreshTokenAccount);

// What the keyring itself holds, past the store's memory.
std::optional<QString> inKeyring(const SettingsFixture &fixture, const QString &account)
{
    // A new KeychainStore on the same service name has none of the fixture store's cached values,
    // so the read shows what actually reached the keyring.
    KeychainStore fresh(fixture.keychain.serviceName());
    return readKeychain(fresh, account);
}

// Finds a widget of type T by its accessible name, the text assistive tools read; returns the
// first match in findChildren order, or nullptr when none matches.
template <typename T> T *byName(QWidget &root, const QString &name)
{
    const QList<T *> found = root.findChildren<T *>();
    for (T *widget : found) {
        if (widget->accessibleName() == name)
            return widget;
    }
    return nullptr;
}

// Clicks where the user would: a check box or radio button on its mark.
void click(QAbstractButton *button)
{
    // QTest::mouseClick otherwise aims at the widget's centre; x 6 and half the height put the
    // click on the indicator at the left edge.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

bool shown(const QWidget *widget, const QWidget &window)
{
    // isVisibleTo counts hidden ancestors between the widget and the window, so a widget inside
    // hidden controls is not shown; a null widget also counts as not shown.
    return widget && widget->isVisibleTo(&window);
}

} // namespace

// Each test builds its own SettingsFixture and window, through open or show or by hand, and
// cleanup destroys both after every test function, so no settings, keyring entry or window carries
// over.
class SettingsWindowTest : public QObject
{
    Q_OBJECT

private:
    // Destroyed after m_window in cleanup, because the window is built from the fixture's
    // services.
    std::unique_ptr<SettingsFixture> m_fixture;
    std::unique_ptr<SettingsWindow> m_window;

    // Replaces any previous fixture with a new one, optionally signed in, then shows a window on
    // the given tab index.
    SettingsWindow &open(int tab, bool signedIn = false)
    {
        m_fixture = std::make_unique<SettingsFixture>(signedIn);
        return show(tab);
    }

    // Uses the current fixture, so a test that must change settings or the keyring before the
    // window is built creates the fixture itself and then calls show.
    SettingsWindow &show(int tab)
    {
        m_window = std::make_unique<SettingsWindow>(m_fixture->services());
        // The tab is chosen before the window is shown.
        m_window->tabs()->setCurrentIndex(tab);
        m_window->show();
        // Here an unexposed window only produces a warning; tests that depend on exposure check
        // for it themselves.
        if (!QTest::qWaitForWindowExposed(m_window.get()))
            qWarning("settings window not exposed");
        return *m_window;
    }

private Q_SLOTS:
    // The window goes first, since it holds services taken from the fixture.
    void cleanup()
    {
        m_window.reset();
        m_fixture.reset();
    }

    void tabsInOrder()
    {
        SettingsWindow &window = open(0);
        QStringList labels;
        for (int i = 0; i < window.tabs()->count(); ++i)
            labels << window.tabs()->tabText(i);
        QCOMPARE(labels, (QStringList{"General", "Calendar", "Reminders", "Permissions", "About"}));
        // Minimum equal to maximum means the window cannot be resized away from FixedSize.
        QCOMPARE(window.size(), SettingsWindow::FixedSize);
        QCOMPARE(window.minimumSize(), window.maximumSize());
    }

    // Rows pair each General tab label with the key name written to the settings file.
    void generalToggles_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("key");
        QTest::newRow("mute") << "Mute microphone on join"
                              << "autoMuteOnJoin";
        QTest::newRow("camera off") << "Turn camera off on join"
                                    << "cameraOffOnJoin";
        QTest::newRow("on top") << "Keep window above others during calls"
                                << "alwaysOnTopInCall";
        QTest::newRow("no sleep") << "Prevent sleep during calls"
                                  << "preventSleepInCall";
        QTest::newRow("dropped links") << "Accept dropped Meet links"
                                       << "handleDroppedLinks";
        QTest::newRow("banner") << "Auto-dismiss Meet's \"desktop notifications\" banner"
                                << "suppressNotificationBanner";
        QTest::newRow("dark mode") << "Dark mode for Meet & Calendar pages"
                                   << "darkModeEnabled";
        QTest::newRow("google sign-in") << "Sign in to Google as Firefox"
                                        << "googleSignInAsFirefox";
    }

    void generalToggles()
    {
        QFETCH(QString, label);
        QFETCH(QString, key);
        SettingsWindow &window = open(0);
        auto *toggle = byName<QCheckBox>(window, label);
        QVERIFY(toggle);
        SettingsStore &settings = m_fixture->settings;
        // KeyCount means "not found": the loop compares keyName for every real Key and only a
        // match replaces it.
        SettingsStore::Key settingKey = SettingsStore::KeyCount;
        for (int k = 0; k < SettingsStore::KeyCount; ++k) {
            if (SettingsStore::keyName(SettingsStore::Key(k)) == key)
                settingKey = SettingsStore::Key(k);
        }
        QVERIFY(settingKey != SettingsStore::KeyCount);

        // The toggle starts at the stored value (or its default).
        const bool initial = settings.value(settingKey).toBool();
        QCOMPARE(toggle->isChecked(), initial);

        // A click stores the new value at once, under its key.
        click(toggle);
        QCOMPARE(settings.value(settingKey).toBool(), !initial);
        // A new KeyValueStore reads the file, showing the click was written to disk and not only
        // kept in memory.
        QCOMPARE(KeyValueStore(m_fixture->dirs.settingsFile()).storedBool(key), !initial);

        // A change made elsewhere moves the toggle.
        settings.assign(settingKey, initial);
        QCOMPARE(toggle->isChecked(), initial);
        // Assigning the initial value and then its opposite checks that the toggle follows each
        // change in the store, not just one flip.
        settings.assign(settingKey, !initial);
        QCOMPARE(toggle->isChecked(), !initial);
    }

    // The General tab lists the call commands with the keys the desktop
    // binds them to, or the command lines to bind where it has no global
    // shortcuts, and follows the desktop's changes.
    void callControlShortcutsAreListed()
    {
        // A power inhibitor that calls done with 0 at once and releases nothing, so call state can
        // be built without the desktop's power service.
        struct NoInhibitor final : PowerInhibitor
        {
            void inhibit(const QString &, Done done) override { done(0); }
            void release(quint32) override {}
        } inhibitor;
        m_fixture = std::make_unique<SettingsFixture>();
        // CallStateManager and CallControls live on the stack; the window is reset before the test
        // returns so it never outlives the controls it was given.
        CallStateManager callState(inhibitor, m_fixture->settings);
        CallControls controls(callState);
        // A copy of the fixture's services with callControls pointing at these controls; every
        // other service is the fixture's.
        SettingsServices services = m_fixture->services();
        services.callControls = &controls;
        m_window = std::make_unique<SettingsWindow>(services);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));

        // Shortcut labels are found by accessible names of the form "description: binding".
        const QString microphone =
            callCommandDescription(CallCommand::ToggleMicrophone) + QStringLiteral(": ");
        const QString camera = callCommandDescription(CallCommand::ToggleCamera) + QStringLiteral(": ");
        // Without global shortcuts the microphone label names the command line to bind.
        QVERIFY(byName<QLabel>(*m_window, microphone + QStringLiteral("tavlo --toggle-microphone")));
        // Global shortcuts on with only the microphone bound: its label shows the keys and the
        // unbound camera shows "no keys", without reopening the window.
        controls.setGlobalShortcuts(true, {{CallCommand::ToggleMicrophone, QStringLiteral("Ctrl+Alt+M")}});
        QVERIFY(byName<QLabel>(*m_window, microphone + QStringLiteral("Ctrl+Alt+M")));
        QVERIFY(byName<QLabel>(*m_window, camera + QStringLiteral("no keys")));
        m_window.reset();
    }

    // Typing an id padded with spaces and saving stores the trimmed id in memory and in the
    // settings file, while the field keeps the text as typed and "Saved" appears only after the
    // click.
    void clientIdIsStoredTrimmed()
    {
        SettingsWindow &window = open(1);
        CalendarSettingsTab *tab = window.calendarTab();
        // The fixture provides no bundled credentials, so the tab shows its own id and secret
        // fields.
        QVERIFY(!tab->usesBundledClient());
        const QString typed = QStringLiteral("  123-abc.apps.googleusercontent.com  ");
        tab->clientIdField()->setFocus();
        QTest::keyClicks(tab->clientIdField(), typed);
        QVERIFY(!shown(tab->savedLabel(), window));
        QTest::mouseClick(tab->saveButton(), Qt::LeftButton);

        QCOMPARE(m_fixture->settings.googleClientID(), QStringLiteral("123-abc.apps.googleusercontent.com"));
        QCOMPARE(KeyValueStore(m_fixture->dirs.settingsFile()).string(QStringLiteral("googleClientID")),
                 QStringLiteral("123-abc.apps.googleusercontent.com"));
        QCOMPARE(tab->clientIdField()->text(), typed);
        QVERIFY(shown(tab->savedLabel(), window));
        QCOMPARE(tab->savedLabel()->text(), QStringLiteral("Saved"));
    }

    // Rows made of spaces and tabs only must leave Save disabled; any other character enables it.
    void saveNeedsAClientId_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("nothing") << "" << false;
        QTest::newRow("spaces") << "    " << false;
        QTest::newRow("spaces and tabs") << " \t \t" << false;
        QTest::newRow("an id") << "  id  " << true;
    }

    void saveNeedsAClientId()
    {
        QFETCH(QString, typed);
        SettingsWindow &window = open(1);
        QLineEdit *field = window.calendarTab()->clientIdField();
        // The field is emptied first so only the row's text decides whether Save is enabled.
        field->setText(QString());
        field->setFocus();
        QTest::keyClicks(field, typed);
        QTEST(window.calendarTab()->saveButton()->isEnabled(), "enabled");
    }

    // A secret written to the keyring before the window exists must be detected by the tab and
    // survive a save with the secret field left empty.
    void emptySecretKeepsTheStoredOne()
    {
        m_fixture = std::make_unique<SettingsFixture>();
        {
            // Stored by an earlier run: in the keyring, not in memory.
            KeychainStore earlier(m_fixture->keychain.serviceName());
            // Written through a separate store in its own scope, so the window's store has never
            // seen the secret in memory.
            earlier.set(QStringLiteral("secret-from-before"), SecretAccount);
            QCOMPARE(readKeychain(earlier, SecretAccount), QStringLiteral("secret-from-before"));
        }
        SettingsWindow &window = show(1);
        CalendarSettingsTab *tab = window.calendarTab();
        // QTRY_VERIFY polls, since the tab learns of the stored secret after it is shown.
        QTRY_VERIFY(shown(tab->storedSecretCaption(), window));
        QCOMPARE(
            tab->storedSecretCaption()->text(),
            QStringLiteral("A secret is already in your keyring. Leave empty to keep it; type to replace."));

        QTest::keyClicks(tab->clientIdField(), QStringLiteral("id.apps"));
        QTest::mouseClick(tab->saveButton(), Qt::LeftButton);
        // Read through a fresh store, showing the empty secret field did not overwrite or delete
        // the keyring entry.
        QCOMPARE(inKeyring(*m_fixture, SecretAccount), QStringLiteral("secret-from-before"));
        QVERIFY(shown(tab->storedSecretCaption(), window));
        QVERIFY(tab->hasStoredSecret());
    }

    // After saving, the secret reaches the keyring trimmed, the field is emptied with no undo
    // history, and no text held by any widget in the window contains it.
    void secretIsNeverShownAfterSave()
    {
        SettingsWindow &window = open(1);
        CalendarSettingsTab *tab = window.calendarTab();
        // Waits for the tab's keyring check to settle on no stored secret before typing.
        QTRY_VERIFY(!tab->hasStoredSecret());
        QVERIFY(!shown(tab->storedSecretCaption(), window));
        const QString secret = QStringLiteral("GOCSPX-very-secret-value");
        QTest::keyClicks(tab->clientIdField(), QStringLiteral("id.apps"));
        // The space and tab padding must be trimmed away: the keyring comparison below uses the
        // bare secret.
        QTest::keyClicks(tab->clientSecretField(), QStringLiteral("  ") + secret + QStringLiteral("\t"));
        QCOMPARE(tab->clientSecretField()->echoMode(), QLineEdit::Password);
        QTest::mouseClick(tab->saveButton(), Qt::LeftButton);

        QCOMPARE(inKeyring(*m_fixture, SecretAccount), secret);
        QVERIFY(shown(tab->storedSecretCaption(), window));
        QVERIFY(tab->clientSecretField()->text().isEmpty());
        // No undo means clearing the field also dropped its edit history, so Ctrl+Z cannot restore
        // the secret.
        QVERIFY2(!tab->clientSecretField()->isUndoAvailable(), "the secret can be brought back with undo");
        // Checks every child widget's text-bearing properties; a failure names the offending
        // widget's class.
        const QList<QWidget *> widgets = window.findChildren<QWidget *>();
        for (QWidget *widget : widgets) {
            QStringList texts{
                widget->toolTip(),     widget->accessibleName(), widget->accessibleDescription(),
                widget->windowTitle(), widget->statusTip(),      widget->whatsThis()};
            if (auto *edit = qobject_cast<QLineEdit *>(widget))
                texts << edit->text() << edit->displayText() << edit->placeholderText();
            if (auto *label = qobject_cast<QLabel *>(widget))
                texts << label->text();
            if (auto *button = qobject_cast<QAbstractButton *>(widget))
                texts << button->text();
            for (const QString &text : std::as_const(texts))
                QVERIFY2(!text.contains(secret), qPrintable(widget->metaObject()->className()));
        }
    }

    // Closing hides the window without deleting it, so the field can still be read and must be
    // empty by then.
    void typedSecretIsForgottenWhenTheWindowCloses()
    {
        SettingsWindow &window = open(1);
        QTest::keyClicks(window.calendarTab()->clientSecretField(), QStringLiteral("half-typed"));
        window.close();
        QVERIFY(window.calendarTab()->clientSecretField()->text().isEmpty());
    }

    // Bundled credentials remove the id and secret fields whether or not the user is signed in;
    // only the status text and sign-out button follow sign-in.
    void bundledClientHasNoFields_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("status");
        QTest::newRow("signed in") << true << "Signed in";
        QTest::newRow("signed out") << false << "Not signed in";
    }

    void bundledClientHasNoFields()
    {
        QFETCH(bool, signedIn);
        m_fixture = std::make_unique<SettingsFixture>(signedIn);
        // The credentials file goes under the fixture's data home before the window is built; with
        // it present, the tab reports usesBundledClient.
        const QString folder = m_fixture->dirs.dataHome() + QStringLiteral("/tavlo");
        QDir().mkpath(folder);
        QVERIFY(PropertyList::writeStringDictionary(
            folder + u'/' + QLatin1String(CredentialsResource::FileName),
            {{QStringLiteral("GOOGLE_CLIENT_ID"), QStringLiteral("bundled.apps.googleusercontent.com")}}));
        SettingsWindow &window = show(1);
        CalendarSettingsTab *tab = window.calendarTab();
        QVERIFY(tab->usesBundledClient());
        // With the bundled client the accessors return null rather than hidden widgets, and no
        // line edit carries the fields' accessible names.
        QVERIFY(!tab->clientIdField());
        QVERIFY(!tab->clientSecretField());
        QVERIFY(!tab->saveButton());
        QVERIFY(!byName<QLineEdit>(window, QStringLiteral("OAuth client ID")));
        QVERIFY(!byName<QLineEdit>(window, QStringLiteral("OAuth client secret")));
        QFETCH(QString, status);
        // QTRY_COMPARE, because the sign-in status arrives after the window is shown.
        QTRY_COMPARE(tab->statusValue()->text(), status);
        QCOMPARE(shown(tab->signOutButton(), window), signedIn);
    }

    // Sign-out must end the calendar service's session, hide its button at once and delete the
    // refresh token from the keyring.
    void signOut()
    {
        SettingsWindow &window = open(1, /*signedIn=*/true);
        // The signed-in fixture stores this token; checking it first makes its deletion below a
        // real change.
        QCOMPARE(inKeyring(*m_fixture, RefreshAccount), QStringLiteral("refresh-token-of-the-test"));
        QPushButton *button = window.calendarTab()->signOutButton();
        QTRY_VERIFY(shown(button, window));
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!m_fixture->calendar->isSignedIn());
        QVERIFY(!shown(button, window));
        QCOMPARE(inKeyring(*m_fixture, RefreshAccount), std::nullopt);
    }

    void signOutOnlyWhileSignedIn()
    {
        m_fixture = std::make_unique<SettingsFixture>(/*signedIn=*/false);
        // The calendar service learns from the keyring that no token is there.
        QSignalSpy answered(m_fixture->calendar.get(), &GoogleCalendarService::isSignedInChanged);
        SettingsWindow &window = show(1);
        // Waits for at least one isSignedInChanged, so the hidden button below reflects the
        // service's answer, not the state before it arrived.
        QTRY_VERIFY(answered.count() > 0);
        QVERIFY(!m_fixture->calendar->isSignedIn());
        QVERIFY(!shown(window.calendarTab()->signOutButton(), window));
        QVERIFY(shown(window.calendarTab()->openCalendarButton(), window));
    }

    // Opening the calendar routes to the calendar destination, records it as the last destination
    // in the settings file and shows the main window exactly once.
    void openCalendarWeek()
    {
        SettingsWindow &window = open(1);
        QTest::mouseClick(window.calendarTab()->openCalendarButton(), Qt::LeftButton);
        QCOMPARE(m_fixture->router.destination(), Destination::calendar());
        QVERIFY(KeyValueStore(m_fixture->dirs.settingsFile())
                    .contains(QLatin1String(MeetRouter::LastDestinationKey)));
        QCOMPARE(m_fixture->mainWindowShown, 1);
    }

    void calendarIdIsStoredAsTyped()
    {
        SettingsWindow &window = open(1);
        // The calendar id is stored on each keystroke with no Save button and no trimming, and a
        // change made in the store shows in the field.
        QLineEdit *field = window.calendarTab()->calendarIdField();
        QCOMPARE(field->text(), QStringLiteral("primary"));
        // Selecting all first makes the typing replace the default "primary".
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("team@group.calendar.google.com"));
        QCOMPARE(m_fixture->settings.defaultCalendarID(), QStringLiteral("team@group.calendar.google.com"));
        m_fixture->settings.setDefaultCalendarID(QStringLiteral("primary"));
        QCOMPARE(field->text(), QStringLiteral("primary"));
    }

    // Turning reminders off hides the lead controls but keeps 12 minutes in memory and on disk;
    // turning them back on from the store shows the controls again.
    void remindersOffHidesTheStepperAndKeepsTheMinutes()
    {
        m_fixture = std::make_unique<SettingsFixture>();
        m_fixture->settings.setReminderLeadMinutes(12);
        SettingsWindow &window = show(2);
        RemindersSettingsTab *tab = window.remindersTab();
        QVERIFY(tab->remindersToggle()->isChecked());
        QVERIFY(shown(tab->leadStepper(), window));
        QCOMPARE(tab->leadStepper()->text(), QStringLiteral("Panel appears 12 min before start"));

        click(tab->remindersToggle());
        QVERIFY(!m_fixture->settings.remindersEnabled());
        // The whole container of lead controls is hidden, not just the stepper.
        QVERIFY(!shown(tab->leadControls(), window));
        QCOMPARE(m_fixture->settings.reminderLeadMinutes(), 12);
        QCOMPARE(KeyValueStore(m_fixture->dirs.settingsFile())
                     .storedInteger(QStringLiteral("reminderLeadMinutes")),
                 12);

        m_fixture->settings.setRemindersEnabled(true);
        QVERIFY(shown(tab->leadControls(), window));
        tab->leadStepper()->setFocus();
        // Key_Up steps the spin box by one, 12 to 13, which is stored at once; the accessible name
        // follows the new value.
        QTest::keyClick(tab->leadStepper(), Qt::Key_Up);
        QCOMPARE(m_fixture->settings.reminderLeadMinutes(), 13);
        QCOMPARE(tab->leadStepper()->accessibleName(), QStringLiteral("Panel appears 13 min before start"));
    }

    // The stepper is bounded to 1–60; Down at 1 leaves both the stepper and the stored value at 1.
    void leadMinutesStayInRange()
    {
        SettingsWindow &window = open(2);
        QSpinBox *stepper = window.remindersTab()->leadStepper();
        QCOMPARE(stepper->minimum(), 1);
        QCOMPARE(stepper->maximum(), 60);
        m_fixture->settings.setReminderLeadMinutes(1);
        stepper->setFocus();
        QTest::keyClick(stepper, Qt::Key_Down);
        QCOMPARE(m_fixture->settings.reminderLeadMinutes(), 1);
    }

    // Rows pair stored seconds with the index of the radio button that should be checked; 45
    // matches none of the options.
    void fullScreenLeadPicker_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("checked"); // -1: none
        QTest::newRow("20") << 20 << 0;
        QTest::newRow("60") << 60 << 1;
        QTest::newRow("120") << 120 << 2;
        QTest::newRow("unknown 45") << 45 << -1;
    }

    void fullScreenLeadPicker()
    {
        QFETCH(int, stored);
        QFETCH(int, checked);
        m_fixture = std::make_unique<SettingsFixture>();
        m_fixture->settings.setFullScreenLeadSeconds(stored);
        SettingsWindow &window = show(2);
        RemindersSettingsTab *tab = window.remindersTab();
        // The full-screen controls stay hidden until the toggle is turned on, whatever lead is
        // stored.
        QVERIFY(!shown(tab->fullScreenControls(), window));
        click(tab->fullScreenToggle());
        QVERIFY(m_fixture->settings.fullScreenRemindersEnabled());
        QVERIFY(shown(tab->fullScreenControls(), window));

        const QList<QRadioButton *> options = tab->fullScreenOptions();
        QCOMPARE(options.size(), 3);
        for (int i = 0; i < options.size(); ++i)
            QCOMPARE(options.at(i)->isChecked(), i == checked);
        // Turning the feature on leaves the stored lead alone, even 45, which no option offers.
        QCOMPARE(m_fixture->settings.fullScreenLeadSeconds(), stored);

        // Choosing stores that option's value.
        click(options.at(2));
        QCOMPARE(m_fixture->settings.fullScreenLeadSeconds(), 120);
        click(options.at(0));
        QCOMPARE(m_fixture->settings.fullScreenLeadSeconds(), 20);
        // Choosing option 0 unchecks option 2, so only one option is checked at a time.
        QVERIFY(!options.at(2)->isChecked());
        // A value set elsewhere that no option offers clears the choice.
        m_fixture->settings.setFullScreenLeadSeconds(30);
        // None of the three is checked, because 30 matches none of 20, 60 and 120.
        for (QRadioButton *option : options)
            QVERIFY(!option->isChecked());
    }

    void remindersAsNotifications()
    {
        SettingsWindow &window = open(2);
        // In a fresh fixture the toggle starts checked; a click turns the setting off and a change
        // in the store checks it again.
        QCheckBox *toggle = window.remindersTab()->notificationsToggle();
        QCOMPARE(toggle->text(), QStringLiteral("Also show reminders as desktop notifications"));
        QVERIFY(toggle->isChecked());
        click(toggle);
        QVERIFY(!m_fixture->settings.reminderNotificationsEnabled());
        m_fixture->settings.setReminderNotificationsEnabled(true);
        QVERIFY(toggle->isChecked());
    }

    void sendTestReminder()
    {
        SettingsWindow &window = open(2);
        QVERIFY(!m_fixture->reminders->activeReminder());
        // One click starts a reminder at once, where none was active, carrying the reserved
        // TestEventID.
        QTest::mouseClick(window.remindersTab()->testReminderButton(), Qt::LeftButton);
        QVERIFY(m_fixture->reminders->activeReminder());
        QCOMPARE(m_fixture->reminders->activeReminder()->eventID,
                 QLatin1String(ReminderService::TestEventID));
    }

    // The Permissions tab reads its badges when shown or when asked, with no polling, so devices
    // or settings pages added while it stays up show only at the next reading.
    void permissionBadgesAreReadAgain()
    {
        SettingsWindow &window = open(3);
        PermissionsSettingsTab *tab = window.permissionsTab();
        PermissionBadge *camera = tab->badge(PermissionKind::Camera);
        // No video device exists yet in the fixture's device folder; screen recording reads
        // Allowed.
        QCOMPARE(camera->text(), QStringLiteral("No camera found"));
        QCOMPARE(tab->badge(PermissionKind::ScreenRecording)->text(), QStringLiteral("Allowed"));
        QVERIFY(!shown(tab->openSettingsButton(PermissionKind::Camera), window));
        QVERIFY(!shown(tab->openSettingsButton(PermissionKind::ScreenRecording), window));

        // A camera plugged in meanwhile shows after the next reading, not
        // before: there is no timer.
        QVERIFY(m_fixture->addDevice(QStringLiteral("video0")));
        // A camera settings panel entry in the system applications folder, which the QTRY below
        // waits to see through canOpenPrivacySettings for the camera anchor.
        QVERIFY(DesktopEntries::writeEntry(
            entries->systemApplications(), QStringLiteral("gnome-camera-panel.desktop"),
            QStringLiteral("Camera"),
            entries->recordingProgram(QStringLiteral("panel")) + QStringLiteral(" camera")));
        QTRY_VERIFY(m_fixture->permissions->canOpenPrivacySettings(QLatin1String(Permissions::CameraAnchor)));
        QCOMPARE(camera->text(), QStringLiteral("No camera found"));
        QVERIFY(!shown(tab->openSettingsButton(PermissionKind::Camera), window));

        // "Ask again" reads again; screen recording stays allowed and
        // nothing is recorded, as it was never asked for.
        const int before = tab->tick();
        QTest::mouseClick(tab->askAgainButton(), Qt::LeftButton);
        QCOMPARE(tab->tick(), before + 1);
        QCOMPARE(camera->text(), QStringLiteral("Allowed"));
        QCOMPARE(tab->badge(PermissionKind::ScreenRecording)->text(), QStringLiteral("Allowed"));
        // The prompt-shown key stays absent from the defaults.
        QVERIFY(!m_fixture->defaults.contains(QLatin1String(Permissions::ScreenRecordingPromptShownKey)));
        QVERIFY(shown(tab->openSettingsButton(PermissionKind::Camera), window));
        // The camera now gets an open-settings button; the microphone still has none.
        QVERIFY(!shown(tab->openSettingsButton(PermissionKind::Microphone), window));

        // So does coming on screen again.
        window.tabs()->setCurrentIndex(0);
        QFile::remove(m_fixture->deviceFolder() + QStringLiteral("/video0"));
        window.tabs()->setCurrentIndex(3);
        QCOMPARE(camera->text(), QStringLiteral("No camera found"));
        // Removes the entry from the shared folder so later tests start without a camera panel.
        QFile::remove(entries->systemApplications() + QStringLiteral("/gnome-camera-panel.desktop"));
    }

    // Showing the welcome setup again clears onboardingCompleted in memory and on disk, takes one
    // more reading of the badges and leaves the settings window open.
    void showWelcomeSetupAgain()
    {
        m_fixture = std::make_unique<SettingsFixture>();
        m_fixture->settings.setOnboardingCompleted(true);
        SettingsWindow &window = show(3);
        PermissionsSettingsTab *tab = window.permissionsTab();
        // A device added under the fixture's device folder before the click; the reading triggered
        // by the click shows the microphone as Allowed.
        QVERIFY(m_fixture->addDevice(QStringLiteral("snd/pcmC0D0c")));
        const int before = tab->tick();
        QTest::mouseClick(tab->showWelcomeButton(), Qt::LeftButton);
        QVERIFY(!m_fixture->settings.onboardingCompleted());
        QCOMPARE(
            KeyValueStore(m_fixture->dirs.settingsFile()).storedBool(QStringLiteral("onboardingCompleted")),
            false);
        QCOMPARE(tab->tick(), before + 1);
        QCOMPARE(tab->badge(PermissionKind::Microphone)->text(), QStringLiteral("Allowed"));
        QVERIFY(window.isVisible());
    }

    // A sandboxed Tavlo whose permission store takes its time, on a bus of
    // the test's own: the tab is drawn at once with nothing decided, shows
    // the store's answers when they come, and reads again when asked.
    void sandboxedBadgesFollowTheStore()
    {
        // Used both as the key of the store's entries and as the sandbox id the service asks
        // about, so the two must match.
        const QString appId = QStringLiteral("app.tavlo.Tavlo");
        PrivateBus bus;
        QVERIFY2(!bus.address().isEmpty(), qPrintable(bus.error()));
        // StoreEntries must be registered with Qt D-Bus before it can be sent over the bus.
        qDBusRegisterMetaType<StoreEntries>();
        PortalState state;
        state.devices[QStringLiteral("camera")][appId] = {QStringLiteral("yes")};
        state.devices[QStringLiteral("microphone")][appId] = {QStringLiteral("no")};
        // holdStore keeps the store's answers back until letGo, so the tab can be checked before
        // any answer has come.
        state.holdStore = true;
        const auto portal = startPortal(FakePortal::CameraOnly, state, appId, bus.address());
        const auto store = startPermissionStore(state, bus.address());
        QVERIFY(portal->isRegistered());
        QVERIFY(store->isRegistered());

        m_fixture = std::make_unique<SettingsFixture>();
        // A named connection to the private bus, closed by that name at the end of the test.
        const QString connection = QStringLiteral("tavlo-test-settings-permissions");
        MediaPermissionServiceLinux::Environment env;
        env.bus = QDBusConnection::connectToBus(bus.address(), connection);
        env.deviceFolder = m_fixture->deviceFolder();
        env.sandboxAppId = appId;
        // Longer than the test keeps the answers: a late answer still counts.
        env.callTimeoutMs = 60000;
        // Replaces the fixture's permission service before the window is built, so the tab reads
        // through the private bus.
        m_fixture->permissions =
            std::make_unique<MediaPermissionServiceLinux>(env, m_fixture->defaults, DesktopApps::shared());
        SettingsWindow &window = show(3);
        PermissionsSettingsTab *tab = window.permissionsTab();
        PermissionBadge *camera = tab->badge(PermissionKind::Camera);
        PermissionBadge *microphone = tab->badge(PermissionKind::Microphone);
        const QString undecided = QStringLiteral("Not decided");
        const QString blocked = QStringLiteral("Blocked \u2014 enable in your desktop's privacy settings");

        // A held request shows the store has been asked, so "Not decided" below means an answer is
        // pending, not that nothing was asked.
        QTRY_VERIFY(state.heldCount() > 0);
        QCOMPARE(camera->text(), undecided);
        QCOMPARE(microphone->text(), undecided);

        // Releasing the held answers: "yes" for the camera gives Allowed, "no" for the microphone
        // gives the blocked text.
        letGo(state);
        QTRY_COMPARE(camera->text(), QStringLiteral("Allowed"));
        QCOMPARE(microphone->text(), blocked);

        // Refused in the desktop's settings meanwhile: shown after the next
        // reading (the tab reads again whenever Tavlo becomes active).
        {
            // The state is changed under its lock, which the fake services share.
            QMutexLocker locker(&state.lock);
            state.devices[QStringLiteral("camera")][appId] = {QStringLiteral("no")};
        }
        // No reading has taken place since the change, so the badge still shows the old answer
        // until refresh.
        QCOMPARE(camera->text(), QStringLiteral("Allowed"));
        tab->refresh();
        QTRY_COMPARE(camera->text(), blocked);
        // Zero prompts: reading the store never asked the user.
        QCOMPARE(state.prompts, 0);

        // The window and fixture go before the connection is closed, so nothing holds it
        // afterwards.
        m_window.reset();
        m_fixture.reset();
        QDBusConnection::disconnectFromBus(connection);
    }

    // "Forget camera and microphone answers" clears Tavlo's record of what
    // Meet was allowed, on disk too; it is offered while there is a record.
    void forgetMeetAnswers()
    {
        // A camera answer on record is enough to enable the button.
        m_fixture = std::make_unique<SettingsFixture>();
        m_fixture->settings.setMeetCameraAllowed(true);
        SettingsWindow &window = show(3);
        QPushButton *forget =
            byName<QPushButton>(window, QStringLiteral("Forget camera and microphone answers"));
        QVERIFY(forget);
        QCOMPARE(forget, window.permissionsTab()->forgetMeetAnswersButton());
        QVERIFY(shown(forget, window));
        QVERIFY(forget->isEnabled());
        // The microphone answer is set too, so the click must clear both.
        m_fixture->settings.setMeetMicrophoneAllowed(true);

        QTest::mouseClick(forget, Qt::LeftButton);
        QVERIFY(!m_fixture->settings.meetCameraAllowed());
        QVERIFY(!m_fixture->settings.meetMicrophoneAllowed());
        const KeyValueStore stored(m_fixture->dirs.settingsFile());
        // Cleared answers are written as false rather than removed: storedBool gives an optional
        // holding false, not nullopt.
        QCOMPARE(stored.storedBool(QStringLiteral("meetCameraAllowed")), std::optional<bool>(false));
        QCOMPARE(stored.storedBool(QStringLiteral("meetMicrophoneAllowed")), std::optional<bool>(false));
        QVERIFY(!forget->isEnabled());

        // An answer given while the window is open is offered at once.
        m_fixture->settings.setMeetMicrophoneAllowed(true);
        QVERIFY(forget->isEnabled());
    }

    void aboutShowsTheBuildVersion()
    {
        SettingsWindow &window = open(4);
        // A non-empty version keeps the comparison below from passing on two empty strings.
        QVERIFY(!AppInfo::version().isEmpty());
        QCOMPARE(window.aboutTab()->versionValue()->text(), AppInfo::version());
    }

    void everyControlHasAnAccessibleName()
    {
        // Signed in, so the sign-out button is part of the check; every tab is made current once
        // before widgets are collected.
        SettingsWindow &window = open(0, /*signedIn=*/true);
        for (int tab = 0; tab < window.tabs()->count(); ++tab)
            window.tabs()->setCurrentIndex(tab);
        const QList<QWidget *> widgets = window.findChildren<QWidget *>();
        for (QWidget *widget : widgets) {
            // Controls are buttons, line edits, spin boxes and permission badges; widgets in other
            // top-level windows are excluded by the window check.
            const bool control = qobject_cast<QAbstractButton *>(widget) ||
                                 qobject_cast<QLineEdit *>(widget) || qobject_cast<QSpinBox *>(widget) ||
                                 qobject_cast<PermissionBadge *>(widget);
            // A spin box's own line edit is part of the spin box.
            if (control && widget->window() == &window &&
                !qobject_cast<QAbstractSpinBox *>(widget->parentWidget()))
                QVERIFY2(!widget->accessibleName().isEmpty(), widget->metaObject()->className());
        }
    }

    // Closed as settings windows are: Escape or the desktop's Close keys.
    void keysCloseTheWindow_data()
    {
        // Each row is a key sequence sent to the window while a text field has focus.
        QTest::addColumn<QKeySequence>("keys");
        QTest::newRow("Escape") << QKeySequence(Qt::Key_Escape);
        QTest::newRow("Ctrl+W") << QKeySequence(Qt::CTRL | Qt::Key_W);
    }

    void keysCloseTheWindow()
    {
        QFETCH(QKeySequence, keys);
        // The Calendar tab is used because it contains line edits.
        SettingsWindow &window = open(int(SettingsWindow::Tab::Calendar));
        window.activateWindow();
        QTRY_VERIFY(window.isActiveWindow());
        // From inside a text field, where the keys also land.
        QLineEdit *field = window.calendarTab()->findChild<QLineEdit *>();
        QVERIFY(field);
        field->setFocus();
        // The sequence is sent to the window with the first line edit of the calendar tab focused,
        // so the field must not keep it from closing the window.
        QTest::keySequence(&window, keys);
        QTRY_VERIFY(!window.isVisible());
    }

    // In the middle of the window it was asked for from, on its screen,
    // not in the screen's corner.
    void opensOverItsOwner()
    {
        // Under Wayland the client cannot choose where its window goes, so the centring check is
        // skipped.
        if (QGuiApplication::platformName() == QLatin1String("wayland"))
            QSKIP("the compositor places windows under Wayland");
        m_fixture = std::make_unique<SettingsFixture>(false);
        QWidget owner;
        owner.setObjectName(QStringLiteral("main"));
        // The owner's centre is about (800, 550); the settings window's frame centre must lie
        // within 40 pixels of it by Manhattan distance.
        owner.setGeometry(300, 200, 1000, 700);
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        m_window = std::make_unique<SettingsWindow>(m_fixture->services());
        m_window->placeOver(&owner);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        const QPoint offset = m_window->frameGeometry().center() - owner.frameGeometry().center();
        QVERIFY2(offset.manhattanLength() <= 40,
                 qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));

        // An owner partly off the screen still gets a window wholly on it.
        owner.move(-600, -400);
        m_window->placeOver(&owner);
        QVERIFY(owner.screen()->availableGeometry().contains(QRect(m_window->pos(), m_window->size())));
    }

    void oneSharedWindow()
    {
        // No earlier test function calls showShared, so no shared window exists yet.
        QVERIFY(!SettingsWindow::sharedWindow());
        SettingsWindow::showShared();
        SettingsWindow *first = SettingsWindow::sharedWindow();
        QVERIFY(first);
        QVERIFY(QTest::qWaitForWindowExposed(first));
        // Closing only hides the shared window, so the next showShared reuses the same object,
        // shows it again and makes it active.
        first->close();
        QVERIFY(!first->isVisible());
        SettingsWindow::showShared();
        QCOMPARE(SettingsWindow::sharedWindow(), first);
        QVERIFY(first->isVisible());
        QTRY_VERIFY(first->isActiveWindow());
        // showSharedAt reuses the same window and switches it to the requested tab.
        SettingsWindow::showSharedAt(SettingsWindow::Tab::Calendar);
        QCOMPARE(SettingsWindow::sharedWindow(), first);
        QCOMPARE(first->tabs()->currentWidget(), first->calendarTab());
    }
};

// A main of its own instead of QTEST_MAIN, so the desktop entry folders are installed before
// QApplication is built.
int main(int argc, char **argv)
{
    // No desktop's settings pages until a test installs one.
    DesktopEntries folders;
    entries = &folders;
    // Installed before the QApplication exists, so the folders are in place when it starts.
    folders.install();
    QApplication app(argc, argv);
    SettingsWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settingswindow.moc"
