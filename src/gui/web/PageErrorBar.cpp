#include "gui/web/PageErrorBar.h"

#include "gui/ui/TextStyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Tavlo {

PageErrorBar::PageErrorBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pageErrorBar"));
    setAccessibleName(QStringLiteral("Page could not be loaded"));
    setAutoFillBackground(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    QPalette tinted = palette();
    tinted.setColor(QPalette::Window, QColor(0xfd, 0xec, 0xea));
    tinted.setColor(QPalette::WindowText, QColor(0x3c, 0x0d, 0x0a));
    setPalette(tinted);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("pageErrorMessage"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    TextStyles::semibold(m_message);
    texts->addWidget(m_message);
    m_detail = new QLabel(this);
    m_detail->setObjectName(QStringLiteral("pageErrorDetail"));
    m_detail->setTextFormat(Qt::PlainText);
    m_detail->setWordWrap(true);
    m_detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    TextStyles::caption(m_detail);
    texts->addWidget(m_detail);
    row->addLayout(texts, 1);

    auto *retry = new QPushButton(QStringLiteral("Retry"), this);
    retry->setObjectName(QStringLiteral("pageRetryButton"));
    retry->setAccessibleName(QStringLiteral("Retry"));
    connect(retry, &QPushButton::clicked, this, &PageErrorBar::retryRequested);
    row->addWidget(retry, 0, Qt::AlignVCenter);
    hide();
}

void PageErrorBar::showFailure(const QUrl &url, const QString &description, int code)
{
    m_url = url;
    m_message->setText(QStringLiteral("Tavlo could not load the page. Check your connection, then retry."));
    QString detail = url.toDisplayString();
    if (!description.isEmpty())
        detail += QStringLiteral(" \u2014 ") + description;
    detail += QStringLiteral(" (error ") + QString::number(code) + u')';
    m_detail->setText(detail);
    show();
}

} // namespace Tavlo
