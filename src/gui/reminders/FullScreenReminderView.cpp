/*
 * Builds the full-screen meeting alert: a backdrop painted across the whole widget and, centred in
 * it, a fixed-size dark card holding a camera symbol, heading, title, live countdown and three
 * buttons that call straight into the ReminderService. The countdown is refreshed by a one-second
 * timer that runs only while the view is shown; each tick rereads the service's clock, rewrites
 * the label and emits nowChanged. Whether the backdrop is translucent or solid is fixed at
 * construction.
 */
#include "gui/reminders/FullScreenReminderView.h"

#include "core/app/Clock.h"
#include "core/reminders/ReminderCountdown.h"
#include "core/reminders/ReminderService.h"
#include "gui/reminders/ReminderArt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace Tavlo {
namespace {

using ReminderArt::withAlpha;

constexpr int SymbolWidth = 84;
// The title wraps to at most three lines of this many pixels before it is cut with an ellipsis.
constexpr int TitleMaxWidth = 640;

const QColor White(255, 255, 255);

QLabel *label(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setFont(font);
    l->setAlignment(Qt::AlignCenter);
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, color);
    l->setPalette(palette);
    return l;
}

QPushButton *button(const QString &text, const char *objectName, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(objectName));
    b->setAccessibleName(text);
    // NoFocus: the buttons respond to the mouse only, as the view takes no focus either.
    b->setFocusPolicy(Qt::NoFocus);
    b->setFont(ReminderArt::font(1.15));
    b->setMinimumHeight(38);
    return b;
}

} // namespace

// m_now is read from the service's clock here, so countdownText below already has a current value
// before the first tick.
FullScreenReminderView::FullScreenReminderView(ReminderService &service, Reminder reminder, bool opaque,
                                               QWidget *parent)
    : QWidget(parent), m_service(service), m_reminder(std::move(reminder)), m_opaque(opaque),
      m_now(service.clock().now())
{
    setObjectName(QStringLiteral("fullScreenReminderView"));
    setFocusPolicy(Qt::NoFocus);

    // A dark card whatever the desktop's colours: its texts are white. It is
    // opaque, so that a compositor never lets the page behind show through
    // the title and the buttons.
    m_card = new ReminderCard(QColor(44, 44, 50), withAlpha(White, 0.12), CornerRadius, this);
    m_card->setObjectName(QStringLiteral("fullScreenCard"));
    auto *column = new QVBoxLayout(m_card);
    column->setContentsMargins(Padding, Padding, Padding, Padding);
    column->setSpacing(18);

    auto *symbol = new QLabel(m_card);
    // Drawn at the widget's device pixel ratio so the symbol stays sharp on scaled screens.
    symbol->setPixmap(ReminderArt::videoSymbol(SymbolWidth, ReminderArt::green(), devicePixelRatioF()));
    symbol->setAlignment(Qt::AlignCenter);
    symbol->setAccessibleName(QStringLiteral("Video meeting"));
    column->addWidget(symbol, 0, Qt::AlignHCenter);

    column->addWidget(
        label(QStringLiteral("Your meeting is starting"), ReminderArt::font(2.3, QFont::Bold), White, m_card),
        0, Qt::AlignHCenter);

    auto *title = new ElidedTextLabel(m_reminder.title, 3, TitleMaxWidth, m_card);
    title->setObjectName(QStringLiteral("titleLabel"));
    title->setFont(ReminderArt::font(1.55));
    title->setAlignment(Qt::AlignCenter);
    QPalette titlePalette = title->palette();
    titlePalette.setColor(QPalette::WindowText, withAlpha(White, 0.9));
    title->setPalette(titlePalette);
    column->addWidget(title, 0, Qt::AlignHCenter);

    m_countdown =
        label(countdownText(), ReminderArt::font(1.15, QFont::DemiBold), withAlpha(White, 0.75), m_card);
    m_countdown->setObjectName(QStringLiteral("countdownLabel"));
    column->addWidget(m_countdown, 0, Qt::AlignHCenter);

    auto *row = new QHBoxLayout;
    row->setSpacing(14);
    // The buttons keep their own widths when a long title widens the card.
    row->addStretch(1);
    auto *join = button(QStringLiteral("Join now"), "joinButton", m_card);
    // videoSymbol(20, …, 6) gives a 26 × 13 pixmap: 20 wide plus 6 transparent pixels, and
    // round(20 × 0.64) = 13 high, which is why the icon size is 26 × 13.
    join->setIcon(QIcon(ReminderArt::videoSymbol(20, White, devicePixelRatioF(), 6)));
    join->setIconSize(QSize(26, 13));
    // Filled with the palette's highlight colour, radius 8, padding 8 px vertically and 20 px
    // horizontally.
    ReminderArt::makeProminent(join, palette().color(QPalette::Highlight), White, 8, 8, 20);
    // Without a meeting link the button is shown but disabled.
    join->setEnabled(m_reminder.meetLink.has_value());
    connect(join, &QPushButton::clicked, this, [this] { m_service.joinMeeting(); });
    row->addWidget(join);

    auto *snooze = button(QStringLiteral("Snooze 1 min"), "snoozeButton", m_card);
    snooze->setStyleSheet(
        QStringLiteral("QPushButton { background-color: rgba(255, 255, 255, 38); color: white; border: 1px "
                       "solid rgba(255, 255, "
                       "255, 90); border-radius: 8px; padding: 8px 20px; }"
                       "QPushButton:hover { background-color: rgba(255, 255, 255, 56); }"
                       "QPushButton:pressed { background-color: rgba(255, 255, 255, 24); }"));
    connect(snooze, &QPushButton::clicked, this, [this] { m_service.snooze(1); });
    row->addWidget(snooze);

    auto *dismiss = button(QStringLiteral("Dismiss"), "dismissButton", m_card);
    dismiss->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; border: none; color: rgba(255, "
                       "255, 255, 204); padding: 8px 14px; }"
                       "QPushButton:hover { color: white; }"));
    connect(dismiss, &QPushButton::clicked, this, [this] { m_service.dismiss(); });
    row->addWidget(dismiss);
    row->addStretch(1);
    column->addLayout(row);

    // The card in the middle of the screen, as small as its content.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addStretch(1);
    outer->addWidget(m_card, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    // Fixed: the card keeps its size hint, so the stretches above and below take all spare height.
    m_card->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    m_ticker.setInterval(1000);
    // A precise timer keeps the ticks near one second apart; it is started in showEvent, not here.
    m_ticker.setTimerType(Qt::PreciseTimer);
    connect(&m_ticker, &QTimer::timeout, this, &FullScreenReminderView::tick);
}

void FullScreenReminderView::tick()
{
    // Rereads the service's clock rather than adding a second, so a late tick or a changed clock
    // still shows the right countdown.
    m_now = m_service.clock().now();
    m_countdown->setText(countdownText());
    Q_EMIT nowChanged(m_now);
}

QString FullScreenReminderView::countdownText() const
{
    return fullScreenCountdownText(m_reminder.start, m_now);
}

void FullScreenReminderView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Translucent: black at alpha round(255 × 0.55) = 140. Opaque: a solid near-black, for
    // desktops that cannot blend windows.
    painter.fillRect(rect(), m_opaque ? QColor(16, 16, 18) : QColor(0, 0, 0, qRound(255 * BackdropOpacity)));
}

void FullScreenReminderView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The ticker runs only while shown; hideEvent stops it, so a hidden alert does no work.
    m_ticker.start();
}

void FullScreenReminderView::hideEvent(QHideEvent *event)
{
    m_ticker.stop();
    QWidget::hideEvent(event);
}

} // namespace Tavlo
