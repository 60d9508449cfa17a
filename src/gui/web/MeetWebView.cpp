#include "gui/web/MeetWebView.h"

#include "core/app/MeetRouter.h"
#include "core/app/NetworkReachability.h"
#include "core/app/SettingsStore.h"
#include "core/web/DroppedLinks.h"
#include "gui/web/MeetWebProfile.h"
#include "gui/web/PageErrorBar.h"

#include <QChildEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace Tavlo {

MeetWebView::MeetWebView(MeetWebViewCoordinator::Services services, QWidget *parent,
                         QWebEngineProfile *profile)
    : QWidget(parent), m_services(std::move(services))
{
    setObjectName(QStringLiteral("meetWebView"));
    setAcceptDrops(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_view = new QWebEngineView(this);
    m_view->setObjectName(QStringLiteral("meetWebEngineView"));
    m_coordinator = new MeetWebViewCoordinator(profile ? profile : &meetWebProfile(), m_services, m_view);
    m_view->setPage(m_coordinator);
    m_errorBar = new PageErrorBar(this);
    layout->addWidget(m_errorBar);
    layout->addWidget(m_view);
    connect(m_errorBar, &PageErrorBar::retryRequested, this, &MeetWebView::retryFailedLoad);
    // At the first failure the page makes way for Tavlo's message, which
    // says when Tavlo is trying again by itself; a page that loads brings
    // the view back.
    connect(m_coordinator, &MeetWebViewCoordinator::loadFailed, this,
            [this](const QUrl &url, const QString &description, int code, bool retrying) {
                m_errorBar->showFailure(url, description, code, retrying);
                m_view->hide();
            });
    connect(m_coordinator, &MeetWebViewCoordinator::pageLoaded, this, [this] {
        m_errorBar->hide();
        m_view->show();
    });
    // Where the desktop can tell (NetworkManager, GLib's monitor), a page
    // that failed loads again by itself once the network is back. The
    // backend is loaded off this thread: GLib's asks the session bus, which
    // may still be starting.
    connect(NetworkReachability::shared(), &NetworkReachability::cameBack, this, [this] {
        if (m_errorBar->isVisible())
            retryFailedLoad();
    });
    watchForDrops(m_view);

    readInputs();
    make();

    connect(m_services.router, &MeetRouter::destinationChanged, this, [this] {
        readInputs();
        synchronize();
    });
    connect(m_services.router, &MeetRouter::reloadTokenChanged, this, [this] {
        readInputs();
        synchronize();
    });
    connect(m_services.settings, &SettingsStore::darkModeEnabledChanged, this, [this] {
        readInputs();
        synchronize();
    });
}

MeetWebView::~MeetWebView() = default;

void MeetWebView::retryFailedLoad()
{
    m_errorBar->showRetrying();
    m_coordinator->loadRequest(m_coordinator->requestedURL().value_or(m_url));
}

void MeetWebView::readInputs()
{
    m_url = m_services.router->destination().url();
    m_reloadToken = m_services.router->reloadToken();
    m_darkModeEnabled = m_services.settings->darkModeEnabled();
    Q_EMIT inputsChanged();
}

void MeetWebView::make()
{
    m_coordinator->setLastReloadToken(m_reloadToken);
    m_coordinator->setRequestedURL(m_url);
    m_coordinator->loadRequest(m_url);
}

void MeetWebView::synchronize()
{
    applyDarkMode(*m_coordinator, m_darkModeEnabled);
    const std::optional<QUrl> requested = m_coordinator->requestedURL();
    if (!requested || *requested != m_url) {
        // The router never changes the URL and the token together, so no
        // reload is lost here.
        m_coordinator->setRequestedURL(m_url);
        m_coordinator->loadRequest(m_url);
        return;
    }
    const std::optional<QUuid> token = m_coordinator->lastReloadToken();
    if (!token || *token != m_reloadToken) {
        m_coordinator->setLastReloadToken(m_reloadToken);
        // While the destination is still on its way, a reload would show the
        // page before it again (New meeting pressed twice in a row would end
        // on the home page): load the destination afresh instead.
        if (m_coordinator->isRequestedLoadPending()) {
            m_coordinator->loadRequest(m_url);
            return;
        }
        // Reloads whatever the view shows now, which may be a page reached
        // inside the site.
        m_coordinator->triggerAction(QWebEnginePage::Reload);
    }
}

void MeetWebView::watchForDrops(QObject *object)
{
    object->installEventFilter(this);
    // The engine draws into child widgets it makes later; drops land there.
    const QList<QWidget *> children = object->findChildren<QWidget *>();
    for (QWidget *child : children)
        child->installEventFilter(this);
}

bool MeetWebView::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        if (auto *child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child()))
            watchForDrops(child);
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        if (handleDragEvent(event))
            return true;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

bool MeetWebView::handleDragEvent(QEvent *event)
{
    auto *drop = static_cast<QDropEvent *>(event);
    const QMimeData *mime = drop->mimeData();
    // Refused drops go on to the page, which may take text into a field.
    if (!mime || !Web::takesDroppedText(*mime, m_services.settings->handleDroppedLinks()))
        return false;
    drop->acceptProposedAction();
    if (event->type() != QEvent::Drop)
        return true;

    const std::optional<QString> text = Web::firstDroppedText(*mime);
    if (!text)
        return true;
    // Route after the drop has finished, from the event loop.
    QPointer<MeetRouter> router(m_services.router);
    QMetaObject::invokeMethod(
        this,
        [router, text = *text] {
            const std::optional<QUrl> url = MeetRouter::normalizedMeetURL(text);
            if (router && url)
                router->join(*url);
        },
        Qt::QueuedConnection);
    return true;
}

} // namespace Tavlo
