#include "gui/web/MeetWebViewCoordinator.h"

#include "core/app/MeetRouter.h"
#include "core/app/SettingsStore.h"
#include "core/web/PageScripts.h"
#include "gui/app/CallStateManager.h"
#include "gui/ui/TitledWindows.h"
#include "gui/web/PagePermissions.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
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
        triggerAction(QWebEnginePage::Stop);
        handleLoadFailure(QStringLiteral("The request timed out."), ErrorTimedOut);
    });

    connect(this, &QWebEnginePage::loadingChanged, this, &MeetWebViewCoordinator::onLoadingChanged);
    connect(this, &QWebEnginePage::newWindowRequested, this, &MeetWebViewCoordinator::onNewWindowRequested);
    // Requests other than capture (notifications, location, pointer lock)
    // are not something Meet needs from Tavlo; they are refused rather than
    // left hanging.
    answerPermissionRequests(*this, [](const PagePermissionRequest &request) {
        return request.mediaCapture && Web::isMediaCaptureAllowedHost(request.origin.host());
    });
    connect(this, &QWebEnginePage::renderProcessTerminated, this,
            &MeetWebViewCoordinator::onRenderProcessTerminated);
}

MeetWebViewCoordinator::~MeetWebViewCoordinator()
{
    m_callMonitor.stop();
    m_loadTimer.stop();
}

void MeetWebViewCoordinator::loadRequest(const QUrl &url)
{
    load(url);
    m_loadTimer.start(m_loadTimeout);
}

bool MeetWebViewCoordinator::acceptNavigationRequest(const QUrl &url, NavigationType, bool)
{
    const Web::NavigationDecision decision = Web::decideNavigation(url, m_services.signIn.codeFromRedirect);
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
    return decision.allow;
}

void MeetWebViewCoordinator::onNewWindowRequested(QWebEngineNewWindowRequest &request)
{
    // Links that ask for a new window (target="_blank", window.open) open in
    // this same view; no second window is ever made.
    const QUrl url = request.requestedUrl();
    if (!url.isEmpty())
        loadRequest(url);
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
    QWidget *host = dialogHostWindow(*this);
    if (!host)
        return false;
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
        return;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        m_loadTimer.stop();
        return;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        m_loadTimer.stop();
        navigationFinished();
        return;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        m_loadTimer.stop();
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
    applyDarkMode(*this, m_services.settings->darkModeEnabled());
    startCallMonitor();
    Q_EMIT pageLoaded();
}

void MeetWebViewCoordinator::handleLoadFailure(const QString &description, int code)
{
    qCWarning(lcWeb, "navigation failed: %s (%d)", qPrintable(description), code);
    if (!Web::LoadRetry::mayRetry(m_retryCount) || !m_requestedURL) {
        Q_EMIT loadGaveUp(m_requestedURL.value_or(url()), description, code);
        return;
    }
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

void MeetWebViewCoordinator::startCallMonitor()
{
    // start() cancels a running cadence: the first tick comes a full
    // interval after this load.
    m_callMonitor.start();
}

void MeetWebViewCoordinator::pollPage()
{
    const QUrl current = url();
    if (current.isEmpty())
        return;
    SettingsStore &settings = *m_services.settings;
    if (!current.host().isEmpty() && MeetRouter::isMeetHost(current.host())) {
        applyDarkMode(*this, settings.darkModeEnabled());
        if (settings.suppressNotificationBanner())
            evaluate(Web::PageScripts::bannerDismissScript());
        QPointer<MeetWebViewCoordinator> self(this);
        evaluate(Web::PageScripts::inCallProbeScript(), [self](const QVariant &result) {
            if (self)
                self->applyCallState(result.toString() == QLatin1String(Web::PageScripts::InCallResult));
        });
    } else if (MeetRouter::isMeetOrCalendarHost(current)) {
        applyDarkMode(*this, settings.darkModeEnabled());
    }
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

void MeetWebViewCoordinator::evaluate(const QString &script,
                                      const std::function<void(const QVariant &)> &done)
{
    Q_EMIT scriptEvaluated(script);
    runPageScript(*this, script, done);
}

} // namespace Tavlo
