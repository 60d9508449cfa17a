#pragma once

#include "core/app/CallCommand.h"
#include "core/calendar/GoogleCalendarService.h"
#include "core/web/NavigationPolicy.h"

#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <QWebEnginePage>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QWebEngineLoadingInfo;
class QWebEngineNewWindowRequest;

namespace Tavlo {

class CallControls;
class CallStateManager;
class MeetRouter;
class SettingsStore;

// Evaluates the dark style or its removal in the page when it shows a Meet or
// Calendar page; does nothing elsewhere.
void applyDarkMode(QWebEnginePage &page, bool enabled);

// The page behind the meeting view. It decides every navigation, answers new
// windows, page dialogs and camera/microphone requests, retries failed loads,
// turns the sign-in redirect into a sign-in, and runs the call monitor.
class MeetWebViewCoordinator final : public QWebEnginePage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetWebViewCoordinator)

public:
    // The sign-in calls the coordinator makes, so that tests can stand in
    // for the calendar service.
    struct SignIn
    {
        Web::RedirectCodeReader codeFromRedirect;
        std::function<void(const QString &code, const QString &clientID,
                           GoogleCalendarService::Completion done)>
            exchangeCode;
        std::function<void(const QString &message)> reportError;

        static SignIn from(GoogleCalendarService &service);
    };

    // Everything the coordinator talks to.
    struct Services
    {
        MeetRouter *router = nullptr;
        SettingsStore *settings = nullptr;
        CallStateManager *callState = nullptr;
        // Optional: the call controls this page carries out and reports to.
        CallControls *callControls = nullptr;
        SignIn signIn;
        // Hands a URL to the system's default application for its scheme.
        std::function<void(const QUrl &url)> openExternally;

        // The process-wide instances and the desktop's URL opener.
        static Services shared();
    };

    static constexpr std::chrono::milliseconds CallMonitorInterval{2000};
    // After a call command the controls are read this often, this many
    // times at most, until they show the change.
    static constexpr std::chrono::milliseconds CommandReadInterval{20};
    static constexpr int CommandReads = 100;

    MeetWebViewCoordinator(QWebEngineProfile *profile, Services services, QObject *parent = nullptr);
    ~MeetWebViewCoordinator() override;

    // Loads a URL the way Tavlo asks for pages: with a time-out.
    void loadRequest(const QUrl &url);

    // The reload token and the URL last acted on for the host.
    std::optional<QUuid> lastReloadToken() const { return m_lastReloadToken; }
    void setLastReloadToken(const QUuid &token) { m_lastReloadToken = token; }
    std::optional<QUrl> requestedURL() const { return m_requestedURL; }
    void setRequestedURL(const QUrl &url) { m_requestedURL = url; }

    int retryCount() const { return m_retryCount; }
    bool prefsAppliedForCall() const { return m_prefsAppliedForCall; }
    bool isCallMonitorRunning() const { return m_callMonitor.isActive(); }
    // A load Tavlo asked for has not finished yet.
    bool isRequestedLoadPending() const { return m_loadTimer.isActive(); }

    // Runs the call monitor while a meeting page is shown, or while a call
    // that was running may still be on another Meet page; stops it elsewhere
    // (off Meet the call state is kept).
    void startCallMonitor();
    void pollPage();

    // Carries a call command out in the meeting page: Meet's own shortcuts
    // (Ctrl+D, Ctrl+E) delivered to the page, or a click on its "Leave call"
    // control; then reads the controls back until they show the change.
    void runCallCommand(CallCommand command);
    // Reads the page's microphone and camera controls.
    void readCallControls();

    // For tests: a shorter load time-out.
    void setLoadTimeout(std::chrono::milliseconds timeout) { m_loadTimeout = timeout; }

Q_SIGNALS:
    // A call started (true) or ended (false) in this view.
    void callStateChanged(bool inCall);
    // The page's microphone and camera controls were read.
    void callControlsRead(const Tavlo::CallMediaState &state);
    // A script was evaluated in the page (its text), for diagnostics and tests.
    void scriptEvaluated(const QString &script);
    // A load failed; retrying: whether Tavlo tries again by itself.
    void loadFailed(const QUrl &url, const QString &description, int code, bool retrying);
    // A load failed and no automatic retry is left; the user must be told.
    void loadGaveUp(const QUrl &url, const QString &description, int code);
    // A page finished loading (a server's error page counts).
    void pageLoaded();

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;
    void javaScriptAlert(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptConfirm(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptPrompt(const QUrl &securityOrigin, const QString &msg, const QString &defaultValue,
                          QString *result) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
                                  const QString &sourceID) override;

private:
    // Carries out a navigation decision's side effects (the sign-in code
    // exchange, handing a URL to the desktop).
    void carryOut(const QUrl &url, const Web::NavigationDecision &decision);
    bool answerLeavePrompt(const QString &msg);
    void onUrlChanged(const QUrl &url);
    void stopLoadTimer();
    void onLoadingChanged(const QWebEngineLoadingInfo &info);
    void onNewWindowRequested(QWebEngineNewWindowRequest &request);
    void onRenderProcessTerminated(RenderProcessTerminationStatus status, int exitCode);
    void navigationFinished();
    void handleLoadFailure(const QString &description, int code);
    void exchangeCode(const QString &code);
    void applyCallState(bool inCall);
    bool isCallPossible() const;
    // The scripts that follow the page rather than the call: the dark style
    // and the banner watch.
    void applyPageScripts();
    void applyBannerWatch();
    void evaluate(const QString &script, const std::function<void(const QVariant &)> &done = {});

    Services m_services;
    std::optional<QUuid> m_lastReloadToken;
    std::optional<QUrl> m_requestedURL;
    int m_retryCount = 0;
    bool m_prefsAppliedForCall = false;
    // Reads of the controls after a command, until they show its effect.
    QTimer m_commandReadTimer;
    int m_commandReadsLeft = 0;
    std::optional<CallMediaState> m_stateBeforeCommand;
    std::optional<CallCommand> m_pendingCommand;
    QTimer m_callMonitor;
    QTimer m_loadTimer;
    std::chrono::milliseconds m_loadTimeout = Web::LoadRetry::LoadTimeout;
    // A load Tavlo asked for has not started yet. If the URL changes first,
    // the engine moved inside the document (a new fragment): no load will
    // come, and neither may its time-out.
    bool m_awaitingLoadStart = false;
    // Expires when the destructor starts. The engine hands back the results
    // of scripts still in flight from inside the base class's destructor,
    // when nothing of this class may be touched any more.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
    // Set when a crashed page was reloaded; cleared by the next finished load,
    // so a page that crashes again at once is not reloaded in a loop.
    bool m_reloadedAfterCrash = false;
};

} // namespace Tavlo
