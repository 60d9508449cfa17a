#pragma once

#include <QUrl>
#include <QWidget>

class QLabel;

namespace Tavlo {

// Tavlo's own word when the meeting page cannot be loaded: what failed, for
// which address, and a Retry button; shown over the engine's bare error page.
class PageErrorBar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PageErrorBar)

public:
    explicit PageErrorBar(QWidget *parent = nullptr);

    void showFailure(const QUrl &url, const QString &description, int code);
    QUrl failedUrl() const { return m_url; }

Q_SIGNALS:
    void retryRequested();

private:
    QLabel *m_message = nullptr;
    QLabel *m_detail = nullptr;
    QUrl m_url;
};

} // namespace Tavlo
