/*
 * Builds a hidden widget that stands in for a page that failed to load: a semibold message, a
 * status line, a Retry button and a selectable caption detail, stacked in one centred column.
 * showFailure fills the three labels from the URL, the engine's description and its numeric error
 * code, remembers the URL and shows the widget. showRetrying later rewrites only the status line.
 * Pressing Retry only emits retryRequested, and reloading is left to whoever connects to it.
 */
#include "gui/web/PageErrorBar.h"

#include "gui/ui/TextStyles.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Tavlo {
namespace {

// Plain-text format makes any markup in the engine's description show literally instead of being
// rendered.
QLabel *centredText(const char *name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

} // namespace

PageErrorBar::PageErrorBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pageErrorBar"));
    setAccessibleName(QStringLiteral("Page could not be loaded"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);

    // The message stands where the page would be, in the middle.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(10);
    // A stretch of 1 here and 2 at the end puts one third of the spare height above the content
    // and two thirds below, so the block sits a little above the middle.
    column->addStretch(1);
    m_message = centredText("pageErrorMessage", this);
    TextStyles::semibold(m_message);
    column->addWidget(m_message);
    m_status = centredText("pageErrorStatus", this);
    column->addWidget(m_status);
    m_retry = new QPushButton(QStringLiteral("Retry"), this);
    m_retry->setObjectName(QStringLiteral("pageRetryButton"));
    m_retry->setAccessibleName(QStringLiteral("Retry"));
    connect(m_retry, &QPushButton::clicked, this, &PageErrorBar::retryRequested);
    column->addWidget(m_retry, 0, Qt::AlignHCenter);
    m_detail = centredText("pageErrorDetail", this);
    m_detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    TextStyles::caption(m_detail);
    column->addWidget(m_detail);
    column->addStretch(2);
    // Stays hidden until showFailure is called.
    hide();
}

QString PageErrorBar::plainReason(int code)
{
    // Chromium's network error codes (net_error_list.h).
    switch (code) {
    case -106:
        return QStringLiteral("This computer is offline.");
    case -105:
    case -137:
        return QStringLiteral("The address could not be found. The network may be down.");
    case -102:
    case -104:
        return QStringLiteral("The connection was refused.");
    case -7:
    case -118:
        return QStringLiteral("The connection timed out.");
    case -100:
    case -101:
    case -103:
    case -324:
        return QStringLiteral("The connection was closed before the page arrived.");
    case -109:
        return QStringLiteral("The address cannot be reached from this network.");
    case -21:
        return QStringLiteral("The network changed while the page was loading.");
    default:
        // Unlisted codes from -200 down to -299 inclusive, such as -250, get the secure-connection
        // text; -300 and every other unlisted code get the generic text.
        if (code <= -200 && code > -300)
            return QStringLiteral("The secure connection could not be made.");
        return QStringLiteral("The page could not be reached.");
    }
}

void PageErrorBar::showFailure(const QUrl &url, const QString &description, int code, bool retrying)
{
    m_url = url;
    m_message->setText(QStringLiteral("Tavlo could not load the page. Check your connection, then retry."));
    // With retrying set, code -106 gives "This computer is offline. Trying again…".
    m_status->setText(plainReason(code) + (retrying ? QStringLiteral(" Trying again\u2026") : QString()));
    // The engine's own words and code, for whoever needs to look it up.
    QString detail = url.toDisplayString();
    if (!description.isEmpty())
        detail += QStringLiteral(" \u2014 ") + description;
    // Gives "<address> — <description> (error -106)", and the dash part is dropped when the
    // description is empty.
    detail += QStringLiteral(" (error ") + QString::number(code) + u')';
    m_detail->setText(detail);
    // Joins the message and the status so that assistive tools read both lines.
    setAccessibleDescription(m_message->text() + u' ' + m_status->text());
    // The alert is raised only when the bar goes from hidden to shown; a repeated failure while it
    // is already visible updates the text silently.
    const bool wasVisible = isVisible();
    show();
    if (!wasVisible) {
        QAccessibleEvent alert(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}

// The message, detail and m_url are left as they are, and the next showFailure overwrites this
// status again.
void PageErrorBar::showRetrying()
{
    m_status->setText(QStringLiteral("Trying again\u2026"));
}

} // namespace Tavlo
