#pragma once

#include "gui/web/MeetWebViewCoordinator.h"

#include <QUrl>
#include <QUuid>
#include <QWidget>

class QWebEngineProfile;
class QWebEngineView;

namespace Tavlo {

class PageErrorBar;

// The meeting content of the main window: one web view, made once and kept
// for as long as this widget lives, so cookies, sign-in and a call in
// progress survive every change of destination. It follows the router (a
// new URL is loaded, a new reload token reloads the page) and the dark-mode
// setting, and takes dropped meeting links and codes.
class MeetWebView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetWebView)
    Q_PROPERTY(QUrl url READ url NOTIFY inputsChanged)
    Q_PROPERTY(QUuid reloadToken READ reloadToken NOTIFY inputsChanged)
    Q_PROPERTY(bool darkModeEnabled READ darkModeEnabled NOTIFY inputsChanged)

public:
    // Uses the shared meeting profile unless the caller gives another one.
    explicit MeetWebView(MeetWebViewCoordinator::Services services, QWidget *parent = nullptr,
                         QWebEngineProfile *profile = nullptr);
    ~MeetWebView() override;

    QUrl url() const { return m_url; }
    QUuid reloadToken() const { return m_reloadToken; }
    bool darkModeEnabled() const { return m_darkModeEnabled; }

    QWebEngineView *webView() const { return m_view; }
    MeetWebViewCoordinator *coordinator() const { return m_coordinator; }

    // Brings the web view in step with the inputs: a new URL is loaded, a new
    // token reloads, dark mode is applied every time.
    void synchronize();

    // Tavlo's message over a page that could not be loaded.
    PageErrorBar *errorBar() const { return m_errorBar; }
    // Loads the destination again after a failure (Retry, network back).
    void retryFailedLoad();

Q_SIGNALS:
    // The inputs were read again from the router and the settings.
    void inputsChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void readInputs();
    void make();
    void watchForDrops(QObject *object);
    bool handleDragEvent(QEvent *event);

    MeetWebViewCoordinator::Services m_services;
    QUrl m_url;
    QUuid m_reloadToken;
    bool m_darkModeEnabled = false;
    QWebEngineView *m_view = nullptr;
    PageErrorBar *m_errorBar = nullptr;
    MeetWebViewCoordinator *m_coordinator = nullptr;
};

} // namespace Tavlo
