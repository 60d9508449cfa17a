#pragma once

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

class QObject;
class QWebEngineLoadingInfo;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

namespace Tavlo::Diagnostics {

// The profile the diagnostic web views load pages in: Tavlo's persistent
// profile (the sign-in state of the meeting view is what a snapshot should
// show), presenting the meeting view's user agent. Created on first use and
// released with the application object.
QWebEngineProfile *persistentWebProfile();

// A top-level window with one web view filling it, for the headless modes.
// Owns the window; the profile must outlive it.
class FeatureProbeWebView final
{
public:
    FeatureProbeWebView(QWebEngineProfile *profile, const QString &title, bool resizable, int width,
                        int height);
    ~FeatureProbeWebView();
    FeatureProbeWebView(const FeatureProbeWebView &) = delete;
    FeatureProbeWebView &operator=(const FeatureProbeWebView &) = delete;

    QWidget *window() const { return m_window; }
    QWebEngineView *view() const { return m_view; }
    QWebEnginePage *page() const { return m_page; }

    // Shows the window at the screen's origin and brings it to the front.
    void showInFront();

    // The address the view is on or, while the first navigation has not
    // committed yet, the one it was asked to load. The engine shows pages
    // loaded from text under a data: address; `textBaseUrl` names them.
    QUrl currentUrl(const QUrl &textBaseUrl = {}) const;
    // The page's own title; empty when the page has none (the engine would
    // offer its address instead).
    QString title() const;

private:
    QPointer<QWidget> m_window;
    QWebEngineView *m_view = nullptr;
    QWebEnginePage *m_page = nullptr;
};

} // namespace Tavlo::Diagnostics
