/*
 * Builds the reminder panel's card and keeps its countdown live. The constructor stacks three
 * parts in a column: a header with the video symbol, the title, the countdown and the close mark,
 * an action row with Join now and Snooze, and the snooze choices, which start hidden.
 * setShowingSnoozeOptions swaps the action row and the choices, so only one of them is visible at
 * a time. Every button calls the engine and changes nothing here; the new state reaches the screen
 * through the panel controller, which builds a new view. While the view is shown, a one-second
 * ticker reads the engine's clock and rewrites the countdown label.
 */
#include "gui/reminders/ReminderPanelView.h"

#include "core/app/Clock.h"
#include "core/reminders/ReminderCountdown.h"
#include "core/reminders/ReminderService.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

namespace Tavlo {
namespace {

constexpr int HeaderSymbolWidth = 20;
constexpr int CloseSymbolSize = 16;

QColor cardFill(bool opaque)
{
    // QPalette() is the application's palette, not this widget's: the card takes the desktop's
    // window colour, fully opaque or at 0.94 alpha when the desktop blends translucency.
    return ReminderArt::withAlpha(QPalette().color(QPalette::Window), opaque ? 1.0 : 0.94);
}

QColor separator()
{
    return ReminderArt::withAlpha(QPalette().color(QPalette::WindowText), 0.2);
}

// Both roles are set so that labels, which draw with WindowText, and buttons, which draw with
// ButtonText, take the same colour.
void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

// Buttons of a window that never takes the keyboard: they must not keep a
// focus of their own either, so no key press can reach them.
QPushButton *button(const QString &text, const char *objectName, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(objectName));
    b->setAccessibleName(text);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

ReminderPanelView::ReminderPanelView(ReminderService &service, Reminder reminder, bool opaque,
                                     QWidget *parent)
    : ReminderCard(cardFill(opaque), separator(), CornerRadius, parent), m_service(service),
      m_reminder(std::move(reminder)), m_now(service.clock().now())
{
    setObjectName(QStringLiteral("reminderPanelView"));
    setFixedWidth(Width);
    setFocusPolicy(Qt::NoFocus);

    const QColor text = palette().color(QPalette::WindowText);
    const QColor secondary = ReminderArt::withAlpha(text, 0.62);
    const QColor tertiary = ReminderArt::withAlpha(text, 0.45);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(Padding, Padding, Padding, Padding);
    layout->setSpacing(10);
    layout->addWidget(buildHeader(secondary));
    m_actionRow = buildActionRow();
    layout->addWidget(m_actionRow);
    m_snoozeChoices = buildSnoozeChoices(secondary, tertiary);
    // The choices stay hidden until Snooze is pressed.
    m_snoozeChoices->hide();
    layout->addWidget(m_snoozeChoices);

    // A precise timer keeps the one-second steps from drifting, so the countdown does not skip or
    // repeat a second.
    m_ticker.setInterval(1000);
    m_ticker.setTimerType(Qt::PreciseTimer);
    connect(&m_ticker, &QTimer::timeout, this, &ReminderPanelView::tick);
}

QWidget *ReminderPanelView::buildHeader(const QColor &secondary)
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    auto *symbol = new QLabel(header);
    symbol->setPixmap(ReminderArt::videoSymbol(HeaderSymbolWidth, ReminderArt::green(), devicePixelRatioF()));
    symbol->setAccessibleName(QStringLiteral("Video meeting"));
    row->addWidget(symbol, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    const QFont headline = ReminderArt::font(1.05, QFont::DemiBold);
    // The close button is made first and styled after the title, but its fixed size of
    // CloseSymbolSize + 4 must match the width taken from the title below.
    auto *closeButton = button(QString(), "dismissButton", header);
    // The title gets what is left of the row after the padding, the symbol, the close button and
    // the two gaps between the three items: 340 - 28 - 20 - 16 - 4 - 16 = 256 pixels.
    const int titleWidth = Width - 2 * Padding - HeaderSymbolWidth - CloseSymbolSize - 4 - 2 * row->spacing();
    auto *title = new ElidedTextLabel(m_reminder.title, 2, titleWidth, header);
    title->setObjectName(QStringLiteral("titleLabel"));
    title->setFont(headline);
    title->setFixedWidth(titleWidth);
    texts->addWidget(title);
    m_countdown = new QLabel(countdownText(), header);
    m_countdown->setObjectName(QStringLiteral("countdownLabel"));
    m_countdown->setFont(ReminderArt::font(0.9));
    setTextColor(m_countdown, secondary);
    texts->addWidget(m_countdown);
    row->addLayout(texts, 1);

    closeButton->setIcon(
        QIcon(ReminderArt::closeCircleSymbol(CloseSymbolSize, secondary, devicePixelRatioF())));
    closeButton->setIconSize(QSize(CloseSymbolSize, CloseSymbolSize));
    closeButton->setFlat(true);
    closeButton->setFixedSize(CloseSymbolSize + 4, CloseSymbolSize + 4);
    closeButton->setStyleSheet(
        QStringLiteral("QPushButton { border: none; padding: 0; background: transparent; }"));
    closeButton->setToolTip(QStringLiteral("Dismiss (won't remind again for this meeting)"));
    closeButton->setAccessibleName(QStringLiteral("Dismiss"));
    closeButton->setAccessibleDescription(closeButton->toolTip());
    // The close mark dismisses for good through the engine; the view does not hide itself.
    connect(closeButton, &QPushButton::clicked, this, [this] { m_service.dismiss(); });
    row->addWidget(closeButton, 0, Qt::AlignTop);
    return header;
}

QWidget *ReminderPanelView::buildActionRow()
{
    auto *actions = new QWidget(this);
    actions->setObjectName(QStringLiteral("actionRow"));
    auto *row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    auto *join = button(QStringLiteral("Join now"), "joinButton", actions);
    const QColor accentText = palette().color(QPalette::HighlightedText);
    join->setIcon(QIcon(ReminderArt::videoSymbol(16, accentText, devicePixelRatioF(), 5)));
    join->setIconSize(QSize(21, 10));
    ReminderArt::makeProminent(join, palette().color(QPalette::Highlight), accentText, 6, 4, 12);
    // Without a meeting link, Join now stays shown but disabled.
    join->setEnabled(m_reminder.meetLink.has_value());
    connect(join, &QPushButton::clicked, this, [this] { m_service.joinMeeting(); });
    row->addWidget(join);

    auto *snooze = button(QStringLiteral("Snooze"), "snoozeButton", actions);
    connect(snooze, &QPushButton::clicked, this, [this] { setShowingSnoozeOptions(true); });
    row->addWidget(snooze);
    row->addStretch(1);
    return actions;
}

QWidget *ReminderPanelView::buildSnoozeChoices(const QColor &secondary, const QColor &tertiary)
{
    auto *choices = new QWidget(this);
    choices->setObjectName(QStringLiteral("snoozeChoices"));
    auto *column = new QVBoxLayout(choices);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto *prompt = new QLabel(QStringLiteral("Remind me again\u2026"), choices);
    prompt->setFont(ReminderArt::font(0.9));
    setTextColor(prompt, secondary);
    column->addWidget(prompt);

    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    const QFont small = ReminderArt::font(0.9);
    // Each choice connects with this view as context, so the connection ends when the view is
    // deleted; the lambda captures choices, row and small by reference and is used only inside
    // this function.
    auto addChoice = [&](const QString &text, const char *name, auto action) {
        auto *b = button(text, name, choices);
        b->setFont(small);
        connect(b, &QPushButton::clicked, this, action);
        row->addWidget(b);
        return b;
    };
    addChoice(QStringLiteral("In 1 min"), "snoozeOneMinuteButton", [this] { m_service.snooze(1); });
    addChoice(QStringLiteral("In 5 min"), "snoozeFiveMinutesButton", [this] { m_service.snooze(5); });
    // A snooze until the meeting's start, which the engine takes from its own active reminder.
    addChoice(QStringLiteral("At start"), "snoozeAtStartButton", [this] {
        // The engine's reminder, not this view's copy: a view still on
        // screen for a reminder that has been replaced must not snooze the
        // new one to the old start.
        if (const auto &active = m_service.activeReminder())
            m_service.snoozeUntil(active->start);
    });
    QPushButton *back =
        addChoice(QStringLiteral("Back"), "backButton", [this] { setShowingSnoozeOptions(false); });
    back->setFlat(true);
    row->addStretch(1);
    column->addLayout(row);

    auto *note = new QLabel(
        QStringLiteral(
            "Snoozing keeps this meeting's reminder alive; Dismiss (\u00d7) silences it for good."),
        choices);
    note->setWordWrap(true);
    note->setFont(ReminderArt::font(0.82));
    setTextColor(note, tertiary);
    column->addWidget(note);
    return choices;
}

void ReminderPanelView::setShowingSnoozeOptions(bool showing)
{
    // The signal is emitted on every call, also when the value does not change.
    m_showingSnoozeOptions = showing;
    m_actionRow->setVisible(!showing);
    m_snoozeChoices->setVisible(showing);
    Q_EMIT showingSnoozeOptionsChanged(m_showingSnoozeOptions);
}

void ReminderPanelView::tick()
{
    // The time is read from the engine's clock, not advanced by one second, so a late or missed
    // tick does not make the countdown drift.
    m_now = m_service.clock().now();
    m_countdown->setText(countdownText());
    Q_EMIT nowChanged(m_now);
}

QString ReminderPanelView::countdownText() const
{
    return panelCountdownText(m_reminder, m_now);
}

void ReminderPanelView::showEvent(QShowEvent *event)
{
    ReminderCard::showEvent(event);
    // The ticker runs only while the view is on screen; a hidden panel keeps the countdown it had
    // at the last tick.
    m_ticker.start();
}

void ReminderPanelView::hideEvent(QHideEvent *event)
{
    // The ticker is stopped before the base class handles the hide, so no tick is left to arrive
    // for a view that is leaving the screen.
    m_ticker.stop();
    ReminderCard::hideEvent(event);
}

} // namespace Tavlo
