#pragma once

#include <QUrl>
#include <QWidget>

class QLabel;
class QPushButton;

namespace Tavlo {

// Tavlo's own word when the meeting page cannot be loaded, in place of the
// page: what happened in plain words, whether Tavlo is trying again by
// itself, a Retry button, and the engine's error code as a detail.
class PageErrorBar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PageErrorBar)

public:
    explicit PageErrorBar(QWidget *parent = nullptr);

    // retrying: Tavlo loads the page again by itself in a moment.
    void showFailure(const QUrl &url, const QString &description, int code, bool retrying = false);
    // A retry is under way (the user pressed Retry, or the network came back).
    void showRetrying();
    QUrl failedUrl() const { return m_url; }

    // What a failed load's engine error means, in the user's words.
    static QString plainReason(int code);

Q_SIGNALS:
    void retryRequested();

private:
    QLabel *m_message = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_detail = nullptr;
    QPushButton *m_retry = nullptr;
    QUrl m_url;
};

} // namespace Tavlo
