#include "gui/web/MeetWebProfile.h"

#include "core/app/SettingsStore.h"
#include "core/web/ComponentExtension.h"
#include "core/web/MediaAnswers.h"
#include "core/web/ScreenShareScript.h"
#include "gui/platform/ScreenCastService.h"
#include "gui/web/BrowserIdentityProfile.h"
#include "gui/web/PagePermissions.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

namespace Tavlo {

namespace {

// A script for the page's own world, in every frame, before the page's own
// scripts run.
QWebEngineScript pageWorldScript(const char *name, const QString &source)
{
    QWebEngineScript script;
    script.setName(QString::fromLatin1(name));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(source);
    return script;
}

constexpr char ProfileName[] = "Meet";
constexpr char ScreenShareScriptName[] = "tavlo-screen-share";

// Where the engine cannot capture the screen, the pages' getDisplayMedia
// goes to Tavlo's own screen share.
void installScreenShareScript(QWebEngineProfile &profile)
{
    ScreenCastService &screenCast = ScreenCastService::shared();
    if (!screenCast.sharesScreens())
        return;
    const QUrl channel = screenCast.channelUrl();
    if (channel.isEmpty())
        return;
    QWebEngineScriptCollection *scripts = profile.scripts();
    if (!scripts->find(QString::fromLatin1(ScreenShareScriptName)).isEmpty())
        return;
    // The page's own world: it is the page that calls getDisplayMedia.
    scripts->insert(pageWorldScript(ScreenShareScriptName, Web::ScreenShare::pageScript(channel)));
}

constexpr char ComponentExtensionScriptName[] = "tavlo-component-extension";

// Meet's pages never talk to the engine's built-in component extension: on
// Qt 6.4 it never answers (Meet would wait), on later engines it answers
// with the machine's CPU figures and WebRTC logging (docs/qt-versions.md).
void blockComponentExtension(QWebEngineProfile &profile)
{
    QWebEngineScriptCollection *scripts = profile.scripts();
    if (!scripts->find(QString::fromLatin1(ComponentExtensionScriptName)).isEmpty())
        return;
    // The page's own world: the page is what looks for chrome.runtime.
    scripts->insert(pageWorldScript(ComponentExtensionScriptName, Web::componentExtensionBlockScript()));
}

constexpr char MediaAnswersScriptName[] = "tavlo-media-answers";

// Replaces the script that answers from the record; with nothing recorded
// there is none, and the pages get the engine's own answers.
void installMediaAnswers(QWebEngineProfile &profile, bool cameraAllowed, bool microphoneAllowed)
{
    QWebEngineScriptCollection *scripts = profile.scripts();
    const QList<QWebEngineScript> installed = scripts->find(QString::fromLatin1(MediaAnswersScriptName));
    for (const QWebEngineScript &old : installed)
        scripts->remove(old);
    if (!cameraAllowed && !microphoneAllowed)
        return;
    // The page's own world, before the page's scripts: it is the page that
    // asks navigator.permissions. Frames of the meeting host ask too.
    scripts->insert(pageWorldScript(MediaAnswersScriptName,
                                    Web::MediaAnswers::queryScript(cameraAllowed, microphoneAllowed)));
}
} // namespace

void answerMediaQueriesFromRecord(QWebEngineProfile &profile, SettingsStore &settings)
{
    const QPointer<QWebEngineProfile> target(&profile);
    const QPointer<SettingsStore> record(&settings);
    const auto follow = [target, record] {
        if (target && record)
            installMediaAnswers(*target, record->meetCameraAllowed(), record->meetMicrophoneAllowed());
    };
    follow();
    QObject::connect(&settings, &SettingsStore::meetCameraAllowedChanged, &profile, follow);
    QObject::connect(&settings, &SettingsStore::meetMicrophoneAllowedChanged, &profile, follow);
}

void configureMeetWebProfile(QWebEngineProfile &profile, bool googleSignInAsFirefox)
{
    applyBrowserIdentity(profile, googleSignInAsFirefox);
    QWebEngineSettings *settings = profile.settings();
    // Meet plays its join sounds and the other participants' media without
    // waiting for a click.
    settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    // A page that cannot be loaded gets Tavlo's own message, not the
    // engine's error page under it.
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    // Presenting a screen goes through the engine's capture, which is off by
    // default; the permission itself is still decided per request.
    settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, true);
    keepPermissionAnswers(profile);
    installScreenShareScript(profile);
    blockComponentExtension(profile);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
}

QWebEngineProfile &meetWebProfile()
{
    static QPointer<QWebEngineProfile> profile;
    if (!profile) {
        // A named profile keeps its data on disk, below the application's
        // data folder.
        profile = new QWebEngineProfile(QString::fromLatin1(ProfileName), QCoreApplication::instance());
        SettingsStore &settings = SettingsStore::instance();
        configureMeetWebProfile(*profile, settings.googleSignInAsFirefox());
        answerMediaQueriesFromRecord(*profile, settings);
        QObject::connect(&settings, &SettingsStore::googleSignInAsFirefoxChanged, profile, [] {
            if (profile)
                applyBrowserIdentity(*profile, SettingsStore::instance().googleSignInAsFirefox());
        });
    }
    return *profile;
}

} // namespace Tavlo
