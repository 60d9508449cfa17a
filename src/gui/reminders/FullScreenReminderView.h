#pragma once

#include "core/reminders/Reminder.h"

#include <QDateTime>
#include <QTimer>
#include <QWidget>

class QLabel;

namespace Tavlo {

class ReminderCard;
class ReminderService;

// The full-screen alert's content: a dark backdrop over the whole screen
// and, in its centre, a card with the meeting's title, a live countdown,
// Join now, Snooze 1 min and Dismiss, each a call on the reminder engine.
class FullScreenReminderView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FullScreenReminderView)
    Q_PROPERTY(QDateTime now READ now NOTIFY nowChanged)

public:
    static constexpr int Padding = 32;
    static constexpr int CornerRadius = 20;
    static constexpr qreal BackdropOpacity = 0.55;

    // opaque: drawn without translucency, for desktops that cannot blend a
    // window with what lies below; the backdrop is then a solid dark one.
    FullScreenReminderView(ReminderService &service, Reminder reminder, bool opaque,
                           QWidget *parent = nullptr);

    const Reminder &reminder() const { return m_reminder; }
    ReminderCard *card() const { return m_card; }

    QDateTime now() const { return m_now; }
    void tick();
    bool isTicking() const { return m_ticker.isActive(); }

    QString countdownText() const;

Q_SIGNALS:
    void nowChanged(const QDateTime &now);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    ReminderService &m_service;
    const Reminder m_reminder;
    const bool m_opaque;
    QDateTime m_now;
    QTimer m_ticker;

    ReminderCard *m_card = nullptr;
    QLabel *m_countdown = nullptr;
};

} // namespace Tavlo
