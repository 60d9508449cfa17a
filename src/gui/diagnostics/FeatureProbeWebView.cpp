#include "gui/diagnostics/FeatureProbeWebView.h"

#include "core/app/AppInfo.h"
#include "gui/web/MeetWebProfile.h"
#include "gui/web/PagePermissions.h"

#include <QCoreApplication>
#include <QPointer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWidget>

namespace Tavlo::Diagnostics {

namespace {
// A page that asks no one anything: nobody watches a diagnostic window, so a
// script dialog would stall the page (and the run) until its timeout.
// Dialogs are dismissed at once, window requests and device access refused.
class QuietPage final : public QWebEnginePage
{
public:
    QuietPage(QWebEngineProfile *profile, QObject *parent) : QWebEnginePage(profile, parent)
    {
        answerPermissionRequests(*this, [](const PagePermissionRequest &) { return false; });
    }

protected:
    void javaScriptAlert(const QUrl &, const QString &) override {}
    bool javaScriptConfirm(const QUrl &, const QString &) override { return false; }
    bool javaScriptPrompt(const QUrl &, const QString &, const QString &, QString *) override
    {
        return false;
    }
};

} // namespace

QWebEngineProfile *persistentWebProfile()
{
    // The same store as the meeting view, so a probe sees what the app sees.
    return &meetWebProfile();
}

FeatureProbeWebView::FeatureProbeWebView(QWebEngineProfile *profile, const QString &title, bool resizable,
                                         int width, int height)
    : m_window(new QWidget)
{
    Qt::WindowFlags flags = Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    if (resizable)
        flags |= Qt::WindowMinMaxButtonsHint;
    else
        flags |= Qt::CustomizeWindowHint;
    m_window->setWindowFlags(flags);
    m_window->setWindowTitle(title);
    m_window->setGeometry(0, 0, width, height);
    if (!resizable)
        m_window->setFixedSize(width, height);

    m_view = new QWebEngineView(m_window);
    m_page = new QuietPage(profile, m_view);
    m_view->setPage(m_page);
    auto *layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
}

FeatureProbeWebView::~FeatureProbeWebView()
{
    // The page goes with its view; both must be gone before the profile.
    delete m_window;
}

void FeatureProbeWebView::showInFront()
{
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

QUrl FeatureProbeWebView::currentUrl(const QUrl &textBaseUrl) const
{
    QUrl url = m_page->url();
    if (url.isEmpty())
        url = m_page->requestedUrl();
    if (url.scheme() == QLatin1StringView("data") && !textBaseUrl.isEmpty())
        return textBaseUrl;
    return url;
}

QString FeatureProbeWebView::title() const
{
    const QString title = m_page->title();
    const QUrl url = m_page->url();
    if (title == url.toString() || title == url.toDisplayString() ||
        title == m_page->requestedUrl().toString())
        return {};
    return title;
}

} // namespace Tavlo::Diagnostics
