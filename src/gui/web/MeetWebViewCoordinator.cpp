#include "gui/web/MeetWebViewCoordinator.h"

#include "core/app/MeetRouter.h"
#include "core/app/SettingsStore.h"
#include "core/web/MediaAnswers.h"
#include "core/web/PageScripts.h"
#include "gui/app/CallControls.h"
#include "gui/app/CallStateManager.h"
#include "gui/reminders/WindowActivator.h"
#include "gui/ui/TitledWindows.h"
#include "gui/web/PagePermissions.h"
#include "gui/web/ScreenSharePicker.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineScript>
#include <QWebEngineView>

Q_LOGGING_CATEGORY(lcWeb, "tavlo.web")
// What the pages write to their console is for whoever debugs a page, not
// for Tavlo's log: off unless asked for with
// QT_LOGGING_RULES="tavlo.web.console.debug=true".
Q_LOGGING_CATEGORY(lcPageConsole, "tavlo.web.console", QtInfoMsg)

namespace Tavlo {

namespace {

// Chromium's network error codes that the failure handling tells apart.
constexpr int ErrorAborted = -3;  // superseded or cancelled navigation
constexpr int ErrorTimedOut = -7; // also used for Tavlo's own load time-out

// Runs a script in Tavlo's own script world: it shares the page's document
// but not the page's script globals, so the page cannot tamper with it.
void runPageScript(QWebEnginePage &page, const QString &script,
                   const std::function<void(const QVariant &)> &done = {})
{
    if (done)
        page.runJavaScript(script, QWebEngineScript::ApplicationWorld, done);
    else
        page.runJavaScript(script, QWebEngineScript::ApplicationWorld);
}

// The window a page dialog attaches to: the first visible window with a
// title bar. The window showing the page comes first (it is the main
// window, the application's first); the desktop keeps no other order of an
// application's windows that Qt can read.
QWidget *dialogHostWindow(const QWebEnginePage &page)
{
    if (QWebEngineView *view = QWebEngineView::forPage(&page); view && isVisibleTitledWindow(view->window()))
        return view->window();
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows) {
        if (isVisibleTitledWindow(w))
            return w;
    }
    return nullptr;
}

// The engine asks whether to leave a page that objects to being left
// (beforeunload) through the confirm dialog, with this text of its own.
QString leavePromptText()
{
    return QCoreApplication::translate(
        "QWebEnginePage",
        "Are you sure you want to leave this page? Changes that you made may not be saved.");
}

// Asks with "OK" and "Cancel" on the host window; true for "OK".
bool confirmOn(QWidget *host, const QString &msg)
{
    QPointer<QMessageBox> box = new QMessageBox(host);
    box->setObjectName(QStringLiteral("javaScriptConfirm"));
    box->setWindowModality(Qt::WindowModal);
    box->setText(msg);
    QPushButton *ok = box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(ok);
    box->exec();
    // The box may have gone with its window while it was open.
    const bool accepted = box && box->clickedButton() == ok;
    delete box;
    return accepted;
}

} // namespace

void applyDarkMode(QWebEnginePage &page, bool enabled)
{
    const QUrl url = page.url();
    if (url.isEmpty() || !MeetRouter::isMeetOrCalendarHost(url))
        return;
    const QString &script =
        enabled ? Web::PageScripts::darkModeInjectScript() : Web::PageScripts::darkModeRemoveScript();
    if (auto *coordinator = qobject_cast<MeetWebViewCoordinator *>(&page))
        Q_EMIT coordinator->scriptEvaluated(script);
    runPageScript(page, script);
}

MeetWebViewCoordinator::SignIn MeetWebViewCoordinator::SignIn::from(GoogleCalendarService &service)
{
    QPointer<GoogleCalendarService> svc(&service);
    SignIn signIn;
    signIn.codeFromRedirect = [svc](const QUrl &url) -> std::optional<QString> {
        return svc ? svc->codeFromRedirect(url) : std::nullopt;
    };
    signIn.exchangeCode = [svc](const QString &code, const QString &clientID,
                                GoogleCalendarService::Completion done) {
        if (svc)
            svc->exchangeCode(code, clientID, std::move(done));
    };
    signIn.reportError = [svc](const QString &message) {
        if (svc)
            svc->setLastError(message);
    };
    return signIn;
}

MeetWebViewCoordinator::Services MeetWebViewCoordinator::Services::shared()
{
    Services services;
    services.router = &MeetRouter::instance();
    services.settings = &SettingsStore::instance();
    services.callState = &CallStateManager::instance();
    services.callControls = &CallControls::instance();
    services.signIn = SignIn::from(GoogleCalendarService::instance());
    services.openExternally = [](const QUrl &url) {
        // A URL no application can open is dropped without a word.
        if (!QDesktopServices::openUrl(url))
            qCInfo(lcWeb, "no application opens %s links", qPrintable(url.scheme()));
    };
    return services;
}

MeetWebViewCoordinator::MeetWebViewCoordinator(QWebEngineProfile *profile, Services services, QObject *parent)
    : QWebEnginePage(profile, parent), m_services(std::move(services))
{
    Q_ASSERT(m_services.router && m_services.settings && m_services.callState);

    m_callMonitor.setTimerType(Qt::PreciseTimer);
    m_callMonitor.setInterval(CallMonitorInterval);
    connect(&m_callMonitor, &QTimer::timeout, this, &MeetWebViewCoordinator::pollPage);

    m_loadTimer.setSingleShot(true);
    m_loadTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_loadTimer, &QTimer::timeout, this, [this] {
        m_awaitingLoadStart = false;
        triggerAction(QWebEnginePage::Stop);
        handleLoadFailure(QStringLiteral("The request timed out."), ErrorTimedOut);
    });

    connect(this, &QWebEnginePage::loadingChanged, this, &MeetWebViewCoordinator::onLoadingChanged);
    connect(this, &QWebEnginePage::urlChanged, this, &MeetWebViewCoordinator::onUrlChanged);
    connect(this, &QWebEnginePage::newWindowRequested, this, &MeetWebViewCoordinator::onNewWindowRequested);
    // Requests other than capture (notifications, location, pointer lock)
    // are not something Meet needs from Tavlo; they are refused rather than
    // left hanging.
    // The meeting host's camera and microphone grants go into Tavlo's own
    // record, which the engine lacks: Meet finds them at later loads and
    // launches (docs/qt-versions.md).
    const QPointer<SettingsStore> record(m_services.settings);
    answerPermissionRequests(
        *this,
        [](const PagePermissionRequest &request) {
            return request.mediaCapture && Web::isMediaCaptureAllowedHost(request.origin.host());
        },
        [record](const PagePermissionRequest &request) {
            if (!record || !Web::MediaAnswers::isMeetingOrigin(request.origin))
                return;
            if (request.camera && !record->meetCameraAllowed())
                record->setMeetCameraAllowed(true);
            if (request.microphone && !record->meetMicrophoneAllowed())
                record->setMeetMicrophoneAllowed(true);
        });
    // A granted screen capture lets the user pick the screen or window where
    // the engine lists them.
    offerScreenSharePicker(*this,
                           [](const QUrl &page) { return Web::isMediaCaptureAllowedHost(page.host()); });
    connect(this, &QWebEnginePage::renderProcessTerminated, this,
            &MeetWebViewCoordinator::onRenderProcessTerminated);
    connect(m_services.settings, &SettingsStore::suppressNotificationBannerChanged, this,
            &MeetWebViewCoordinator::applyBannerWatch);

    m_commandReadTimer.setTimerType(Qt::PreciseTimer);
    m_commandReadTimer.setInterval(CommandReadInterval);
    connect(&m_commandReadTimer, &QTimer::timeout, this, &MeetWebViewCoordinator::readCallControls);
    if (m_services.callControls) {
        m_services.callControls->setPerformer(this, [this](CallCommand command) { runCallCommand(command); });
        connect(this, &MeetWebViewCoordinator::callControlsRead, m_services.callControls,
                &CallControls::setMediaState);
    }
}

MeetWebViewCoordinator::~MeetWebViewCoordinator()
{
    m_lifetime.reset();
    // An open screen picker is answered while the engine still listens.
    ScreenSharePicker::closeFor(*this);
    // The base class still signals while it is torn down (load states, the
    // renderer going away); this part of the object is gone by then.
    disconnect(this, nullptr, this, nullptr);
    m_callMonitor.stop();
    m_loadTimer.stop();
    m_commandReadTimer.stop();
}

void MeetWebViewCoordinator::loadRequest(const QUrl &url)
{
    m_awaitingLoadStart = true;
    m_loadTimer.start(m_loadTimeout);
    load(url);
}

void MeetWebViewCoordinator::stopLoadTimer()
{
    m_awaitingLoadStart = false;
    m_loadTimer.stop();
}

void MeetWebViewCoordinator::onUrlChanged(const QUrl &)
{
    // A load always starts before its URL shows; a URL that shows first
    // came from a move inside the document, which never finishes as a load.
    if (m_awaitingLoadStart)
        stopLoadTimer();
    // Meet moves between its home and a meeting inside one document: the
    // page changed without a load.
    applyPageScripts();
    startCallMonitor();
}

bool MeetWebViewCoordinator::acceptNavigationRequest(const QUrl &url, NavigationType, bool)
{
    const Web::NavigationDecision decision = Web::decideNavigation(url, m_services.signIn.codeFromRedirect);
    carryOut(url, decision);
    return decision.allow;
}

void MeetWebViewCoordinator::carryOut(const QUrl &url, const Web::NavigationDecision &decision)
{
    switch (decision.rule) {
    case Web::NavigationRule::OAuthRedirect:
        qCInfo(lcWeb, "intercepted OAuth redirect (code len=%d)", int(decision.code->size()));
        exchangeCode(*decision.code);
        break;
    case Web::NavigationRule::ExternalScheme:
        if (m_services.openExternally)
            m_services.openExternally(url);
        break;
    case Web::NavigationRule::NoUrl:
    case Web::NavigationRule::Web:
    case Web::NavigationRule::AppScheme:
    case Web::NavigationRule::Other:
        break;
    }
}

void MeetWebViewCoordinator::onNewWindowRequested(QWebEngineNewWindowRequest &request)
{
    // No second window is ever made. What the page (or any frame in it) asks
    // a new window to show is decided like any navigation before it may
    // replace the page: "about:blank" or a script URL must not.
    const QUrl url = request.requestedUrl();
    const Web::NewWindowDecision decision =
        Web::decideNewWindow(url, m_services.signIn.codeFromRedirect, m_prefsAppliedForCall);
    carryOut(url, decision.navigation);
    switch (decision.placement) {
    case Web::NewWindowPlacement::ThisView:
        loadRequest(url);
        break;
    case Web::NewWindowPlacement::DefaultBrowser:
        qCInfo(lcWeb, "a page asked for during a call opens in the browser, so the call goes on");
        if (m_services.openExternally)
            m_services.openExternally(url);
        break;
    case Web::NewWindowPlacement::Nowhere:
        break;
    }
}

QWebEnginePage *MeetWebViewCoordinator::createWindow(WebWindowType)
{
    return nullptr;
}

void MeetWebViewCoordinator::javaScriptAlert(const QUrl &, const QString &msg)
{
    if (Web::isBenignAlert(msg)) {
        qCInfo(lcWeb, "suppressed benign JS alert: %s", qPrintable(msg));
        return;
    }
    QWidget *host = dialogHostWindow(*this);
    if (!host)
        return;
    QPointer<QMessageBox> box = new QMessageBox(host);
    box->setObjectName(QStringLiteral("javaScriptAlert"));
    box->setWindowModality(Qt::WindowModal);
    box->setText(msg);
    box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box->exec();
    delete box;
}

bool MeetWebViewCoordinator::javaScriptConfirm(const QUrl &, const QString &msg)
{
    if (msg == leavePromptText())
        return answerLeavePrompt(msg);
    QWidget *host = dialogHostWindow(*this);
    if (!host)
        return false;
    return confirmOn(host, msg);
}

bool MeetWebViewCoordinator::answerLeavePrompt(const QString &msg)
{
    // Leaving was asked for: a join from a reminder or the tray, a reload.
    // The window may be out of sight then; answering unseen would silently
    // undo what the user asked for, so the window comes back for the
    // question.
    if (QWebEngineView *view = QWebEngineView::forPage(this); view && !view->window()->isVisible())
        view->window()->show();
    WindowActivator::shared().activateApplication();

    // The load waits for the answer; its time-out must not run out meanwhile.
    const bool timed = m_loadTimer.isActive();
    m_loadTimer.stop();
    bool leave = false;
    const std::weak_ptr<int> alive = m_lifetime;
    if (QWidget *host = dialogHostWindow(*this))
        leave = confirmOn(host, msg);
    if (alive.expired())
        return leave;
    if (leave) {
        if (timed)
            m_loadTimer.start(m_loadTimeout);
        return true;
    }

    // Staying: the load never starts. The destination asked for a page that
    // is not shown; point it back at the page, so that joining the same link
    // again is a new request, not a reload of the page the user stayed on.
    stopLoadTimer();
    const QUrl shown = url();
    if (!shown.isEmpty() && m_requestedURL && *m_requestedURL != shown) {
        m_requestedURL = shown;
        m_services.router->setDestination(Destination::join(shown));
    }
    return false;
}

bool MeetWebViewCoordinator::javaScriptPrompt(const QUrl &, const QString &msg, const QString &defaultValue,
                                              QString *result)
{
    QWidget *host = dialogHostWindow(*this);
    if (!host)
        return false;
    QPointer<QDialog> dialog = new QDialog(host);
    dialog->setObjectName(QStringLiteral("javaScriptPrompt"));
    dialog->setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(dialog);
    auto *label = new QLabel(msg, dialog);
    label->setWordWrap(true);
    layout->addWidget(label);
    auto *field = new QLineEdit(defaultValue, dialog);
    field->setObjectName(QStringLiteral("promptField"));
    field->setFixedSize(300, 24);
    layout->addWidget(field);
    auto *buttons = new QDialogButtonBox(dialog);
    QPushButton *ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);

    const int outcome = dialog->exec();
    const bool accepted = dialog && outcome == QDialog::Accepted;
    if (accepted && result)
        *result = field->text();
    delete dialog;
    return accepted;
}

void MeetWebViewCoordinator::onLoadingChanged(const QWebEngineLoadingInfo &info)
{
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        m_awaitingLoadStart = false;
        return;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        stopLoadTimer();
        return;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        stopLoadTimer();
        navigationFinished();
        return;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        stopLoadTimer();
        // A server's error page is a page that loaded, not a failed load.
        if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
            navigationFinished();
            return;
        }
        if (info.errorCode() == ErrorAborted)
            return;
        handleLoadFailure(info.errorString(), info.errorCode());
        return;
    }
}

void MeetWebViewCoordinator::navigationFinished()
{
    m_reloadedAfterCrash = false;
    applyPageScripts();
    startCallMonitor();
    Q_EMIT pageLoaded();
}

void MeetWebViewCoordinator::handleLoadFailure(const QString &description, int code)
{
    qCWarning(lcWeb, "navigation failed: %s (%d)", qPrintable(description), code);
    if (!Web::LoadRetry::mayRetry(m_retryCount) || !m_requestedURL) {
        Q_EMIT loadFailed(m_requestedURL.value_or(url()), description, code, false);
        Q_EMIT loadGaveUp(m_requestedURL.value_or(url()), description, code);
        return;
    }
    Q_EMIT loadFailed(*m_requestedURL, description, code, true);
    ++m_retryCount;
    QTimer::singleShot(Web::LoadRetry::Delay, Qt::PreciseTimer, this, [this] {
        if (!m_requestedURL)
            return;
        qCInfo(lcWeb, "retrying load of %s", qPrintable(m_requestedURL->toString(QUrl::FullyEncoded)));
        loadRequest(*m_requestedURL);
    });
}

void MeetWebViewCoordinator::onRenderProcessTerminated(RenderProcessTerminationStatus status, int exitCode)
{
    if (status == NormalTerminationStatus)
        return;
    if (m_reloadedAfterCrash) {
        qCWarning(lcWeb, "web content process ended again (status %d, code %d); not reloading", int(status),
                  exitCode);
        return;
    }
    qCWarning(lcWeb, "web content process ended (status %d, code %d); reloading", int(status), exitCode);
    m_reloadedAfterCrash = true;
    // Reload from the event loop, not from inside the engine's notification.
    QTimer::singleShot(0, this, [this] {
        if (url().isEmpty() && m_requestedURL)
            loadRequest(*m_requestedURL);
        else
            triggerAction(QWebEnginePage::Reload);
    });
}

void MeetWebViewCoordinator::exchangeCode(const QString &code)
{
    const QString clientID = m_services.settings->googleClientID();
    // The exchange outlives the view if need be; it only needs the router
    // and the calendar service.
    QPointer<MeetRouter> router(m_services.router);
    SignIn signIn = m_services.signIn;
    QTimer::singleShot(0, m_services.router, [code, clientID, router, signIn] {
        if (!signIn.exchangeCode)
            return;
        signIn.exchangeCode(code, clientID, [router, signIn](const std::optional<QString> &error) {
            if (!error) {
                qCInfo(lcWeb, "signed in; navigating to Calendar");
                if (router)
                    router->setDestination(Destination::calendar());
                return;
            }
            qCWarning(lcWeb, "sign-in failed: %s", qPrintable(*error));
            if (signIn.reportError)
                signIn.reportError(QStringLiteral("Google sign-in failed: ") + *error);
        });
    });
}

bool MeetWebViewCoordinator::isCallPossible() const
{
    // A call shows on a meeting page. A call that was running keeps the
    // monitor going on any Meet page until the probe sees it has ended, as
    // Meet may take a moment to take its controls down. Off Meet the state
    // is kept as it was.
    const QUrl current = url();
    return MeetRouter::isMeetingPage(current) ||
           (m_prefsAppliedForCall && MeetRouter::isMeetHost(current.host()));
}

void MeetWebViewCoordinator::startCallMonitor()
{
    // Elsewhere the monitor would only wake the program for nothing.
    if (!isCallPossible()) {
        m_callMonitor.stop();
        return;
    }
    // start() cancels a running cadence: the first tick comes a full
    // interval after this load.
    m_callMonitor.start();
}

void MeetWebViewCoordinator::applyPageScripts()
{
    const QUrl current = url();
    if (current.isEmpty() || !MeetRouter::isMeetOrCalendarHost(current))
        return;
    applyDarkMode(*this, m_services.settings->darkModeEnabled());
    applyBannerWatch();
}

void MeetWebViewCoordinator::applyBannerWatch()
{
    const QUrl current = url();
    if (current.host().isEmpty() || !MeetRouter::isMeetHost(current.host()))
        return;
    evaluate(Web::PageScripts::bannerWatchScript(m_services.settings->suppressNotificationBanner()));
}

void MeetWebViewCoordinator::pollPage()
{
    if (!isCallPossible()) {
        m_callMonitor.stop();
        return;
    }
    const std::weak_ptr<int> alive = m_lifetime;
    evaluate(Web::PageScripts::inCallProbeScript(), [this, alive](const QVariant &result) {
        // The answer may come after the view has left Meet.
        if (alive.expired() || !MeetRouter::isMeetHost(url().host()))
            return;
        applyCallState(result.toString() == QLatin1String(Web::PageScripts::InCallResult));
        // The user may have switched the microphone or camera in the page
        // itself: Tavlo shows what the page shows.
        if (m_prefsAppliedForCall && !m_commandReadTimer.isActive())
            readCallControls();
        if (!isCallPossible())
            m_callMonitor.stop();
    });
}

void MeetWebViewCoordinator::runCallCommand(CallCommand command)
{
    if (command == CallCommand::LeaveCall) {
        evaluate(Web::PageScripts::leaveCallScript());
        // The call monitor sees the end at once rather than at its next tick.
        QTimer::singleShot(0, this, &MeetWebViewCoordinator::pollPage);
        return;
    }
    QWebEngineView *view = QWebEngineView::forPage(this);
    QWidget *target = view ? view->focusProxy() : nullptr;
    if (!target) {
        qCWarning(lcWeb, "the meeting page has no view to take the key");
        return;
    }
    // Meet's own shortcuts, as if typed into the page. The X keycodes and
    // key symbols give the page the key's code as well as its character,
    // whichever it listens for. The event goes straight to the page, not
    // through the window's shortcuts, so the window need not be active.
    const bool microphone = command == CallCommand::ToggleMicrophone;
    const Qt::Key key = microphone ? Qt::Key_D : Qt::Key_E;
    const quint32 scanCode = microphone ? 40 : 26;      // XKB keycodes of D and E
    const quint32 keySymbol = microphone ? 0x64 : 0x65; // XK_d, XK_e
    const QString text = microphone ? QStringLiteral("d") : QStringLiteral("e");
    const quint32 controlMask = 0x4; // ControlMask
    QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier, scanCode, keySymbol, controlMask, text);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::ControlModifier, scanCode, keySymbol, controlMask, text);
    QCoreApplication::sendEvent(target, &press);
    QCoreApplication::sendEvent(target, &release);

    // Read the controls back until they show the change, or give up after a
    // while and show what they show then.
    m_pendingCommand = command;
    m_stateBeforeCommand =
        m_services.callControls ? std::optional(m_services.callControls->mediaState()) : std::nullopt;
    m_commandReadsLeft = CommandReads;
    m_commandReadTimer.start();
    readCallControls();
}

void MeetWebViewCoordinator::readCallControls()
{
    if (m_commandReadTimer.isActive() && --m_commandReadsLeft < 0) {
        m_commandReadTimer.stop();
        m_pendingCommand.reset();
    }
    const std::weak_ptr<int> alive = m_lifetime;
    evaluate(Web::PageScripts::callControlsStateScript(), [this, alive](const QVariant &result) {
        if (alive.expired())
            return;
        const std::optional<CallMediaState> state = Web::PageScripts::parseCallControlsState(result);
        if (!state)
            return;
        if (m_pendingCommand && m_stateBeforeCommand) {
            const bool changed = *m_pendingCommand == CallCommand::ToggleMicrophone
                                     ? state->microphoneOn != m_stateBeforeCommand->microphoneOn
                                     : state->cameraOn != m_stateBeforeCommand->cameraOn;
            if (!changed)
                return;
            m_commandReadTimer.stop();
            m_pendingCommand.reset();
        }
        Q_EMIT callControlsRead(*state);
    });
}

void MeetWebViewCoordinator::applyCallState(bool inCall)
{
    if (inCall && !m_prefsAppliedForCall) {
        m_prefsAppliedForCall = true;
        m_services.callState->setInCall(true);
        Q_EMIT callStateChanged(true);
        const bool mute = m_services.settings->autoMuteOnJoin();
        const bool cameraOff = m_services.settings->cameraOffOnJoin();
        if (mute || cameraOff)
            evaluate(Web::PageScripts::joinPrefsScript(mute, cameraOff));
    } else if (!inCall && m_prefsAppliedForCall) {
        m_prefsAppliedForCall = false;
        m_services.callState->setInCall(false);
        Q_EMIT callStateChanged(false);
    }
}

void MeetWebViewCoordinator::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level,
                                                      const QString &message, int lineNumber,
                                                      const QString &sourceID)
{
    qCDebug(lcPageConsole, "(level %d) %ls:%d: %ls", int(level), qUtf16Printable(sourceID), lineNumber,
            qUtf16Printable(message));
}

void MeetWebViewCoordinator::evaluate(const QString &script,
                                      const std::function<void(const QVariant &)> &done)
{
    Q_EMIT scriptEvaluated(script);
    runPageScript(*this, script, done);
}

} // namespace Tavlo
