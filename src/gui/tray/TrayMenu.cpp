/*
 * Builds the tray from one set of services. TrayActions owns the actions that drive the router and
 * bring the window forward; TrayPopup lays them out as buttons around a join field and a call
 * section; TrayIcon creates both, puts the same actions into the icon's context menu and opens the
 * popup on a click. Both TrayIcon and the popup follow CallControls::stateChanged: the icon
 * redraws its badge and tooltip and adds or removes the call commands in the menu, the popup shows
 * or hides its call section. The popup and menu have no parent, so TrayIcon deletes them itself.
 */
#include "gui/tray/TrayMenu.h"

#include "core/app/Destination.h"
#include "core/app/MeetRouter.h"
#include "gui/app/CallControls.h"
#include "gui/style/SymbolIcon.h"
#include "gui/ui/Icons.h"

#include <QAction>
#include <QCursor>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QToolButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcTray, "tavlo.tray")

namespace Tavlo {

namespace {

// The object name lets findChild look the action up; the button made from it reuses the name.
QAction *makeAction(const QString &text, const char *name, Icons::Symbol symbol, QObject *parent)
{
    auto *action = new QAction(Icons::icon(symbol), text, parent);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

// The button takes the action's icon, text, enabled state and shortcut, and clicking triggers the
// action. The accessible name is copied once here, so a button whose action text changes must be
// renamed (updateCallSection does). Example: "trayHome" gives "trayHomeButton".
QToolButton *actionButton(QAction *action, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setAccessibleName(action->text());
    button->setObjectName(action->objectName() + QStringLiteral("Button"));
    return button;
}

} // namespace

TrayActions::TrayActions(TrayServices services, QObject *parent)
    : QObject(parent), m_services(std::move(services))
{
    m_newMeeting =
        makeAction(QStringLiteral("New meeting"), "trayNewMeeting", Icons::Symbol::NewMeeting, this);
    m_newMeeting->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    connect(m_newMeeting, &QAction::triggered, this, [this] {
        // The router is dereferenced without a check, so the services must always carry one.
        m_services.router->newMeeting();
        m_services.showMainWindow();
    });

    m_home = makeAction(QStringLiteral("Meet home"), "trayHome", Icons::Symbol::Home, this);
    connect(m_home, &QAction::triggered, this, [this] {
        m_services.router->setDestination(Destination::home());
        // Persisting follows setting, so what gets stored is the new destination.
        m_services.router->persistDestination();
        m_services.showMainWindow();
    });

    m_calendar = makeAction(QStringLiteral("Calendar week"), "trayCalendar", Icons::Symbol::Calendar, this);
    connect(m_calendar, &QAction::triggered, this, [this] {
        m_services.router->setDestination(Destination::calendar());
        m_services.router->persistDestination();
        m_services.showMainWindow();
    });

    // Hands the page to the browser and leaves Tavlo where it is.
    m_openInBrowser = makeAction(QStringLiteral("Open Meet in browser"), "trayOpenInBrowser",
                                 Icons::Symbol::OpenInBrowser, this);
    // The boolean result is ignored, and the main window is not brought forward.
    connect(m_openInBrowser, &QAction::triggered, this,
            [this] { m_services.openInBrowser(Destination::home().url()); });
}

void TrayActions::join(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Whitespace alone returns here, without even raising the main window.
    if (trimmed.isEmpty())
        return;
    // Text that is no meeting link or code joins nothing and says nothing.
    if (const std::optional<QUrl> url = MeetRouter::normalizedMeetURL(trimmed))
        m_services.router->join(*url);
    m_services.showMainWindow();
}

// The caller owns the menu when no parent is given. TrayIcon later puts the call entries before
// the first action, New meeting.
QMenu *TrayActions::makeMenu(QAction *joinEntry, QWidget *parent) const
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("trayMenu"));
    menu->setAccessibleName(QStringLiteral("Tavlo"));
    menu->addAction(m_newMeeting);
    menu->addAction(joinEntry);
    menu->addAction(m_home);
    menu->addAction(m_calendar);
    menu->addSeparator();
    menu->addAction(m_openInBrowser);
    menu->addAction(m_services.quit);
    return menu;
}

// Qt::Popup closes the window when the user clicks outside it.
TrayPopup::TrayPopup(TrayActions &actions, QWidget *parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), m_actions(actions)
{
    setObjectName(QStringLiteral("trayPopup"));
    setAccessibleName(QStringLiteral("Tavlo"));
    setFixedWidth(Width);

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(14, 14, 14, 14);
    stack->setSpacing(10);

    auto *header = new QHBoxLayout;
    auto *mark = new QLabel(this);
    // Tinted rather than themed, so the mark keeps this colour; the pixmap follows the screen's
    // pixel ratio to stay sharp.
    mark->setPixmap(SymbolIcon::tinted(QStringLiteral("video.fill"), QColor(0x34, 0xc7, 0x59))
                        .pixmap(QSize(18, 18), devicePixelRatioF()));
    mark->setAccessibleName(QStringLiteral("Tavlo"));
    header->addWidget(mark);
    auto *title = new QLabel(QStringLiteral("Tavlo"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setAccessibleName(title->text());
    header->addWidget(title);
    header->addStretch(1);
    stack->addLayout(header);

    // During a call, its state and controls come first.
    m_callSection = new QWidget(this);
    m_callSection->setObjectName(QStringLiteral("trayCallSection"));
    auto *callStack = new QVBoxLayout(m_callSection);
    callStack->setContentsMargins(0, 0, 0, 0);
    callStack->setSpacing(4);
    m_callState = new QLabel(m_callSection);
    m_callState->setObjectName(QStringLiteral("trayCallState"));
    m_callState->setWordWrap(true);
    callStack->addWidget(m_callState);
    // Without call controls the section is never filled, and updateCallSection keeps it hidden.
    if (CallControls *controls = actions.callControls()) {
        for (const CallCommand command : AllCallCommands) {
            QAction *action = controls->action(command);
            callStack->addWidget(actionButton(action, m_callSection));
            // Leaving is the end of what the popup was opened for; a toggle
            // stays in view so its new state shows.
            if (command == CallCommand::LeaveCall)
                connect(action, &QAction::triggered, this, &QWidget::hide);
        }
        connect(controls, &CallControls::stateChanged, this, &TrayPopup::updateCallSection);
    }
    auto *callDivider = new QFrame(m_callSection);
    callDivider->setFrameShape(QFrame::HLine);
    callDivider->setFrameShadow(QFrame::Sunken);
    callStack->addWidget(callDivider);
    stack->addWidget(m_callSection);
    // Runs once now so the section starts hidden or shown before the first signal.
    updateCallSection();

    stack->addWidget(actionButton(actions.newMeeting(), this));

    auto *joinRow = new QHBoxLayout;
    joinRow->setSpacing(6);
    m_joinField = new QLineEdit(this);
    m_joinField->setObjectName(QStringLiteral("trayJoinField"));
    m_joinField->setPlaceholderText(QStringLiteral("Meet link or code"));
    m_joinField->setAccessibleName(QStringLiteral("Meet link or code"));
    m_joinField->setClearButtonEnabled(true);
    joinRow->addWidget(m_joinField, 1);
    m_joinButton = new QPushButton(QStringLiteral("Join"), this);
    m_joinButton->setObjectName(QStringLiteral("trayJoinButton"));
    m_joinButton->setAccessibleName(QStringLiteral("Join"));
    joinRow->addWidget(m_joinButton);
    stack->addLayout(joinRow);
    connect(m_joinField, &QLineEdit::textChanged, this, &TrayPopup::updateJoinButton);
    // Enter obeys the same blank check as the button, so it does nothing on spaces.
    connect(m_joinField, &QLineEdit::returnPressed, this, [this] {
        if (m_joinButton->isEnabled())
            join();
    });
    connect(m_joinButton, &QPushButton::clicked, this, &TrayPopup::join);
    // The field starts empty, so the button starts disabled.
    updateJoinButton();

    stack->addWidget(actionButton(actions.home(), this));
    stack->addWidget(actionButton(actions.calendar(), this));
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    stack->addWidget(divider);
    stack->addWidget(actionButton(actions.openInBrowser(), this));
    if (actions.quit())
        stack->addWidget(actionButton(actions.quit(), this));

    // Each action closes the popup. Its buttons carry the actions, so their
    // shortcuts (Ctrl+N, Ctrl+Q) work in the popup too.
    for (QAction *action : {actions.newMeeting(), actions.home(), actions.calendar(), actions.openInBrowser(),
                            actions.quit()}) {
        // Quit may be null and then gets neither a button nor a connection.
        if (action)
            connect(action, &QAction::triggered, this, &QWidget::hide);
    }
}

// The section is visible only when controls exist and report a call; without controls it returns
// after hiding. The label and its accessible name take callStateSummary's text. A visible popup
// resizes because that text can change its height.
void TrayPopup::updateCallSection()
{
    CallControls *controls = m_actions.callControls();
    const bool inCall = controls && controls->inCall();
    m_callSection->setVisible(inCall);
    if (!controls)
        return;
    const QString summary = callStateSummary(inCall, controls->mediaState());
    m_callState->setText(summary);
    m_callState->setAccessibleName(summary);
    // The buttons' names follow their actions' texts.
    const QList<QToolButton *> buttons = m_callSection->findChildren<QToolButton *>();
    for (QToolButton *button : buttons) {
        // actionButton copied each name once, so toggles whose text changed are renamed here.
        if (button->defaultAction())
            button->setAccessibleName(button->defaultAction()->text());
    }
    if (isVisible())
        adjustSize();
}

void TrayPopup::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.setBrush(Qt::NoBrush);
    // The one-pixel pen would draw the right and bottom edges one pixel outside; for a 300-wide
    // popup the rectangle ends at x 299, the last column inside.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// Only ' ' and '\t' count as blank; any other character enables the button, and TrayActions::join
// decides what the text means.
void TrayPopup::updateJoinButton()
{
    // Spaces and tabs alone are nothing to join.
    bool blank = true;
    for (QChar c : m_joinField->text()) {
        if (c != u' ' && c != u'\t') {
            blank = false;
            break;
        }
    }
    m_joinButton->setEnabled(!blank);
}

void TrayPopup::join()
{
    // The text is read before the field is cleared, and the popup hides before the main window is
    // brought forward.
    const QString text = m_joinField->text();
    m_joinField->clear();
    hide();
    m_actions.join(text);
}

void TrayPopup::popUpNear(const QRect &iconGeometry)
{
    // Resized first so width and height match the current contents, such as a call section that
    // just appeared.
    adjustSize();
    const QPoint anchor = iconGeometry.isValid() ? iconGeometry.center() : QCursor::pos();
    QScreen *screen = QGuiApplication::screenAt(anchor);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // With no screen at all, the popup's own rectangle at the anchor is the area, and the clamping
    // below pins the top-left to the anchor.
    const QRect area = screen ? screen->availableGeometry() : QRect(anchor, size());
    QPoint topLeft(anchor.x() - width() / 2,
                   iconGeometry.isValid() ? iconGeometry.bottom() + 4 : anchor.y() + 4);
    // A panel at the bottom of the screen: open upwards.
    if (topLeft.y() + height() > area.bottom())
        topLeft.setY((iconGeometry.isValid() ? iconGeometry.top() : anchor.y()) - height() - 4);
    // Example: icon at x 1800..1823 gives centre 1811 and x 1661; with area.right 1919 and width
    // 300 the bound is 1619, so x becomes 1619. qMax keeps the bounds ordered when the popup is
    // wider than the area.
    topLeft.setX(qBound(area.left(), topLeft.x(), qMax(area.left(), area.right() - width())));
    topLeft.setY(qBound(area.top(), topLeft.y(), qMax(area.top(), area.bottom() - height())));
    move(topLeft);
    show();
    raise();
    // Activation and focus let typing go straight into the join field.
    activateWindow();
    m_joinField->setFocus(Qt::PopupFocusReason);
}

TrayIcon *TrayIcon::createIfAvailable(TrayServices services, QObject *parent)
{
    // Checked once at creation; a tray that appears later is not picked up.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        qCInfo(lcTray, "The desktop has no system tray; Tavlo runs without a tray icon");
        return nullptr;
    }
    return new TrayIcon(std::move(services), parent);
}

TrayIcon::TrayIcon(TrayServices services, QObject *parent) : QObject(parent)
{
    m_actions = new TrayActions(std::move(services), this);
    // The popup is a top-level window without a parent; the destructor deletes it.
    m_popup = new TrayPopup(*m_actions);
    m_joinEntry = new QAction(QStringLiteral("Join by link or code\u2026"), this);
    m_joinEntry->setObjectName(QStringLiteral("trayJoin"));
    // The menu has no text field, so this entry opens the popup instead of joining.
    connect(m_joinEntry, &QAction::triggered, this, &TrayIcon::showPopup);

    m_icon = new QSystemTrayIcon(QIcon(QStringLiteral(":/tavlo/tavlo.svg")), this);
    m_icon->setToolTip(QStringLiteral("Tavlo"));
    // QSystemTrayIcon does not take ownership of its context menu, so the destructor deletes it.
    m_menu = m_actions->makeMenu(m_joinEntry);
    m_icon->setContextMenu(m_menu);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Other reasons, such as Context and MiddleClick, do not open the popup.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            showPopup();
    });
    m_icon->show();

    if (CallControls *controls = m_actions->callControls()) {
        // The menu's call entries: the state, the three commands, a divider.
        QAction *first = m_menu->actions().value(0);
        m_callStateEntry = new QAction(this);
        m_callStateEntry->setObjectName(QStringLiteral("trayCallState"));
        m_callStateEntry->setEnabled(false);
        m_callSeparator = new QAction(this);
        m_callSeparator->setSeparator(true);
        m_menu->insertAction(first, m_callStateEntry);
        for (const CallCommand command : AllCallCommands)
            m_menu->insertAction(first, controls->action(command));
        m_menu->insertAction(first, m_callSeparator);
        connect(controls, &CallControls::stateChanged, this, &TrayIcon::followCall);
    }
    // Runs with or without controls so the icon and tooltip start right; without controls it
    // returns before touching the call entries, which are null then.
    followCall();
}

// Outside a call the plain resource icon comes back. During a call each of six sizes gets a badge
// over its bottom-right quarter. Example: side 32 gives badge 16, circle (16,16,16,16), outline
// 1.33 wide; while muted a stroke 2.67 wide, inset 4.48.
QIcon TrayIcon::iconFor(bool inCall, const CallMediaState &state)
{
    const QIcon base(QStringLiteral(":/tavlo/tavlo.svg"));
    if (!inCall)
        return base;
    QIcon icon;
    for (const int side : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap = base.pixmap(QSize(side, side));
        // A ratio of 1 makes each logical unit a pixel, so side-based coordinates cover the whole
        // pixmap.
        pixmap.setDevicePixelRatio(1);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // Muted only when the microphone state is known to be off; unknown or on gives the other
        // colour.
        const bool muted = state.microphoneOn == std::optional(false);
        const qreal badge = side * 0.5;
        const QRectF circle(side - badge, side - badge, badge, badge);
        painter.setPen(QPen(Qt::white, qMax(1.0, side / 24.0)));
        painter.setBrush(muted ? QColor(0xd9, 0x30, 0x25) : QColor(0x1e, 0x8e, 0x3e));
        // Shrunk half a pixel on each side so the outline's stroke stays inside the pixmap.
        painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
        if (muted) {
            // A stroke through the badge: the microphone is off.
            painter.setPen(QPen(Qt::white, qMax(1.5, side / 12.0), Qt::SolidLine, Qt::RoundCap));
            const qreal inset = badge * 0.28;
            painter.drawLine(circle.topLeft() + QPointF(inset, inset),
                             circle.bottomRight() - QPointF(inset, inset));
        }
        // Painting must end before the pixmap is copied into the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

void TrayIcon::followCall()
{
    CallControls *controls = m_actions->callControls();
    const bool inCall = controls && controls->inCall();
    const CallMediaState state = controls ? controls->mediaState() : CallMediaState{};
    m_icon->setIcon(iconFor(inCall, state));
    // During a call the tooltip reads "Tavlo — " followed by the summary.
    m_icon->setToolTip(inCall ? QStringLiteral("Tavlo — ") + callStateSummary(true, state)
                              : QStringLiteral("Tavlo"));
    if (!controls)
        return;
    m_callStateEntry->setText(callStateSummary(inCall, state));
    m_callStateEntry->setVisible(inCall);
    m_callSeparator->setVisible(inCall);
    // Taken out of this menu only (not hidden): the main window's menu shows
    // them, disabled, outside a call.
    if (!inCall) {
        for (const CallCommand command : AllCallCommands)
            m_menu->removeAction(controls->action(command));
    } else if (!m_menu->actions().contains(controls->action(CallCommand::LeaveCall))) {
        for (const CallCommand command : AllCallCommands)
            m_menu->insertAction(m_callSeparator, controls->action(command));
    }
}

TrayIcon::~TrayIcon()
{
    // Popup and menu have no parent; the other objects are children of this one.
    delete m_popup;
    delete m_menu;
}

void TrayIcon::showPopup()
{
    // On desktops that report no geometry the rectangle is invalid and the popup opens under the
    // pointer.
    m_popup->popUpNear(m_icon->geometry());
}

} // namespace Tavlo
