#pragma once

#include "core/reminders/Reminder.h"
#include "gui/reminders/ReminderArt.h"

#include <QDateTime>
#include <QTimer>

class QLabel;
class QPushButton;

namespace Tavlo {

class ElidedTextLabel;
class ReminderService;

// The card of the top-right reminder panel: the meeting's title and a live
// countdown, Join now, Snooze (which opens the choice of when to come back)
// and the close mark, which dismisses for good. Every action is a call on
// the reminder engine; the view keeps only what it shows.
class ReminderPanelView final : public ReminderCard
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReminderPanelView)
    Q_PROPERTY(bool showingSnoozeOptions READ showingSnoozeOptions WRITE setShowingSnoozeOptions NOTIFY
                   showingSnoozeOptionsChanged)
    Q_PROPERTY(QDateTime now READ now NOTIFY nowChanged)

public:
    static constexpr int Width = 340;
    static constexpr int Padding = 14;
    static constexpr int CornerRadius = 14;

    // opaque: drawn without translucency, for desktops that cannot blend it
    // with what lies below.
    ReminderPanelView(ReminderService &service, Reminder reminder, bool opaque, QWidget *parent = nullptr);

    const Reminder &reminder() const { return m_reminder; }

    bool showingSnoozeOptions() const { return m_showingSnoozeOptions; }
    void setShowingSnoozeOptions(bool showing);

    // The clock the countdown is computed from; the ticker moves it once a
    // second while the view is shown.
    QDateTime now() const { return m_now; }
    void tick();
    bool isTicking() const { return m_ticker.isActive(); }

    QString countdownText() const;

Q_SIGNALS:
    void showingSnoozeOptionsChanged(bool showing);
    void nowChanged(const QDateTime &now);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *buildHeader(const QColor &secondary);
    QWidget *buildActionRow();
    QWidget *buildSnoozeChoices(const QColor &secondary, const QColor &tertiary);

    ReminderService &m_service;
    const Reminder m_reminder;
    bool m_showingSnoozeOptions = false;
    QDateTime m_now;
    QTimer m_ticker;

    QLabel *m_countdown = nullptr;
    QWidget *m_actionRow = nullptr;
    QWidget *m_snoozeChoices = nullptr;
};

} // namespace Tavlo
