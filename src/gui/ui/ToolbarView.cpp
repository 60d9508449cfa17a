#include "gui/ui/ToolbarView.h"

#include "core/app/MeetRouter.h"
#include "core/app/Text.h"
#include "gui/ui/Icons.h"
#include "gui/ui/TextStyles.h"

#include <QAccessible>
#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace Tavlo {

ToolbarView::ToolbarView(MeetRouter &router, QAction *toggleSidebar, QAction *settings,
                         UrlOpener openInBrowser, QWidget *parent)
    : QWidget(parent), m_router(router), m_openInBrowser(std::move(openInBrowser))
{
    setObjectName(QStringLiteral("toolbar"));
    setAccessibleName(QStringLiteral("Toolbar"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);

    auto *toggle = new QToolButton(this);
    toggle->setObjectName(QStringLiteral("toggleSidebarButton"));
    toggle->setDefaultAction(toggleSidebar);
    toggle->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toggle->setAutoRaise(true);
    toggle->setAccessibleName(QStringLiteral("Toggle sidebar"));
    row->addWidget(toggle);

    QToolButton *home = addButton(QStringLiteral("homeButton"), QStringLiteral("Home"),
                                  Icons::icon(Icons::Symbol::Home), QStringLiteral("Meet home"));
    connect(home, &QToolButton::clicked, this, [this] { m_router.setDestination(Destination::home()); });

    QToolButton *newMeeting =
        addButton(QStringLiteral("newMeetingButton"), QStringLiteral("New meeting"),
                  Icons::icon(Icons::Symbol::NewMeeting), QStringLiteral("Start an instant meeting"));
    connect(newMeeting, &QToolButton::clicked, this, [this] { m_router.newMeeting(); });

    QToolButton *calendar =
        addButton(QStringLiteral("calendarButton"), QStringLiteral("Calendar"),
                  Icons::icon(Icons::Symbol::Calendar), QStringLiteral("Open Google Calendar (week view)"));
    connect(calendar, &QToolButton::clicked, this,
            [this] { m_router.setDestination(Destination::calendar()); });

    QToolButton *reload = addButton(QStringLiteral("reloadButton"), QString(),
                                    Icons::icon(Icons::Symbol::Reload), QStringLiteral("Reload page"));
    reload->setToolButtonStyle(Qt::ToolButtonIconOnly);
    reload->setAccessibleName(QStringLiteral("Reload page"));
    connect(reload, &QToolButton::clicked, this, [this] { m_router.reload(); });

    // The destination's address, not whatever the page has moved on to.
    QToolButton *openInBrowserButton =
        addButton(QStringLiteral("openInBrowserButton"), QStringLiteral("Open in browser"),
                  Icons::icon(Icons::Symbol::OpenInBrowser),
                  QStringLiteral("Open the current page in your default browser"));
    connect(openInBrowserButton, &QToolButton::clicked, this, [this] {
        if (m_openInBrowser)
            m_openInBrowser(m_router.destination().url());
    });

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Sunken);
    divider->setFixedHeight(22);
    row->addWidget(divider);

    auto *joinGroup = new QHBoxLayout;
    joinGroup->setSpacing(6);
    m_joinField = new QLineEdit(this);
    m_joinField->setObjectName(QStringLiteral("joinField"));
    m_joinField->setAccessibleName(QStringLiteral("Meet link or code"));
    m_joinField->setPlaceholderText(QStringLiteral("Paste a Meet link or code (abc-defg-hij)"));
    m_joinField->setMinimumWidth(240);
    m_joinField->setMaximumWidth(340);
    m_joinField->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    joinGroup->addWidget(m_joinField);
    m_joinButton = new QPushButton(QStringLiteral("Join"), this);
    m_joinButton->setObjectName(QStringLiteral("joinButton"));
    m_joinButton->setAccessibleName(QStringLiteral("Join"));
    // As wide as its word: at the window's smallest width every pixel goes
    // to the field, so its whole placeholder shows.
    m_joinButton->setFixedWidth(m_joinButton->fontMetrics().horizontalAdvance(m_joinButton->text()) + 32);
    joinGroup->addWidget(m_joinButton);
    row->addLayout(joinGroup, 1);

    // A callout just under the field, over the page, outside every layout:
    // the field and the bar keep their sizes while it shows, at any width.
    m_errorLabel = new QLabel(parent ? parent : this);
    m_errorLabel->setObjectName(QStringLiteral("joinErrorLabel"));
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setWordWrap(true);
    TextStyles::error(m_errorLabel);
    m_errorLabel->setAutoFillBackground(true);
    m_errorLabel->setBackgroundRole(QPalette::ToolTipBase);
    // The text keeps its red, not the tooltip's text colour.
    m_errorLabel->setForegroundRole(QPalette::WindowText);
    m_errorLabel->setFrameShape(QFrame::StyledPanel);
    m_errorLabel->setMargin(6);
    m_errorLabel->hide();

    row->addStretch(0);

    auto *settingsButton = new QToolButton(this);
    settingsButton->setObjectName(QStringLiteral("settingsButton"));
    settingsButton->setText(QStringLiteral("Settings"));
    settingsButton->setAccessibleName(QStringLiteral("Settings"));
    settingsButton->setIcon(Icons::icon(Icons::Symbol::Settings));
    settingsButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    settingsButton->setAutoRaise(true);
    // The same command as the menu's "Settings…", enabled when it is.
    settingsButton->setEnabled(settings->isEnabled());
    connect(settings, &QAction::enabledChanged, settingsButton, &QToolButton::setEnabled);
    connect(settingsButton, &QToolButton::clicked, settings, &QAction::trigger);
    row->addWidget(settingsButton);

    connect(m_joinField, &QLineEdit::textChanged, this, &ToolbarView::updateJoinEnabled);
    connect(m_joinField, &QLineEdit::returnPressed, this, &ToolbarView::submitJoin);
    connect(m_joinButton, &QPushButton::clicked, this, &ToolbarView::submitJoin);
    updateJoinEnabled();
}

ToolbarView::~ToolbarView()
{
    m_router.clearJoinFieldFocusProxy();
}

QToolButton *ToolbarView::addButton(const QString &name, const QString &text, const QIcon &icon,
                                    const QString &help)
{
    auto *button = new QToolButton(this);
    button->setObjectName(name);
    button->setText(text);
    button->setIcon(icon);
    button->setToolTip(help);
    button->setAccessibleName(text);
    button->setAccessibleDescription(help);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    layout()->addWidget(button);
    return button;
}

QString ToolbarView::joinText() const
{
    return m_joinField->text();
}

void ToolbarView::submitJoin()
{
    // Spaces, tabs and line breaks: what a paste brings around a link.
    const QString text = Text::trimmedOf(m_joinField->text(), u" \t\r\n");
    if (text.isEmpty())
        return;
    const std::optional<QUrl> url = MeetRouter::normalizedMeetURL(text);
    if (!url) {
        setJoinError(QString::fromUtf8(InvalidJoinText));
        return;
    }
    m_router.join(*url);
    m_joinField->clear();
    setJoinError(std::nullopt);
}

void ToolbarView::setJoinError(const std::optional<QString> &error)
{
    m_joinError = error;
    const QString text = error.value_or(QString());
    m_errorLabel->setText(text);
    m_errorLabel->setToolTip(text);
    // What a screen reader reads is the message itself, on the label and
    // as the field's description, where the reader's focus is.
    m_errorLabel->setAccessibleName(text);
    m_joinField->setAccessibleDescription(text);
    m_errorLabel->setVisible(error.has_value());
    placeError();
    if (error) {
        // Announced at once, as an alert, also when the same message comes
        // again after another failed attempt.
        QAccessibleEvent alert(m_errorLabel, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}

void ToolbarView::placeError()
{
    if (m_errorLabel->isHidden())
        return;
    QWidget *host = m_errorLabel->parentWidget();
    const int width = qMax(m_joinField->width(), 240);
    m_errorLabel->setFixedWidth(width);
    m_errorLabel->adjustSize();
    const QPoint below = m_joinField->mapTo(window(), QPoint(0, m_joinField->height() + 4));
    QPoint at = host->mapFrom(window(), below);
    // Whole inside the window, also when the field sits at its right edge.
    at.setX(qMax(0, qMin(at.x(), host->width() - width)));
    m_errorLabel->move(at);
    m_errorLabel->raise();
}

void ToolbarView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeError();
}

void ToolbarView::updateJoinEnabled()
{
    m_joinButton->setEnabled(!Text::trimmedSpacesAndTabs(m_joinField->text()).isEmpty());
}

void ToolbarView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    QPointer<QLineEdit> field = m_joinField;
    m_router.setJoinFieldFocusProxy([field] {
        if (!field)
            return;
        // The command comes from this window's own menu; asking a Wayland
        // compositor to activate a window it already focuses can take the
        // keyboard away for a moment.
        if (!field->window()->isActiveWindow())
            field->window()->activateWindow();
        field->setFocus(Qt::ShortcutFocusReason);
        field->selectAll();
    });
}

void ToolbarView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A minimised window keeps its toolbar; only a toolbar taken off the
    // window gives the field up.
    if (!event->spontaneous())
        m_router.clearJoinFieldFocusProxy();
}

} // namespace Tavlo
