#include "gui/reminders/ReminderWindow.h"

#include "gui/reminders/ReminderArt.h"

#include <QAccessibleWidget>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWindow>

namespace Tavlo {
namespace {

// A reminder window is an alert to assistive technology, which reads an
// alert out as it appears (a plain window would be an anonymous "filler").
QAccessibleInterface *reminderAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("Tavlo::ReminderWindow") && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::AlertMessage);
    return nullptr;
}

// Installed before the first reminder window is made: an interface the
// widget gets while it is being constructed is kept for its whole life.
QWidget *withAlertFactory()
{
    static const bool installed = [] {
        QAccessible::installFactory(reminderAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    return nullptr;
}

} // namespace

ReminderWindow::ReminderWindow(Kind kind)
    : QWidget(withAlertFactory(), Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                      Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint),
      m_kind(kind)
{
    const QString title =
        kind == Kind::Panel ? QStringLiteral("Meeting reminder") : QStringLiteral("Meeting starting");
    setObjectName(kind == Kind::Panel ? QStringLiteral("reminderPanel")
                                      : QStringLiteral("fullScreenReminder"));
    setWindowTitle(title);
    setAccessibleName(title);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_QuitOnClose, false);
    setFocusPolicy(Qt::NoFocus);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    if (kind == Kind::Panel) {
        layout->setContentsMargins(PanelShadowMargins);
        // The window follows its card's size, as the snooze choices open
        // and close.
        layout->setSizeConstraint(QLayout::SetFixedSize);
    } else {
        layout->setContentsMargins(0, 0, 0, 0);
    }
}

void ReminderWindow::setContent(QWidget *content, bool blends)
{
    m_blends = blends;
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = content;
    content->setParent(this);
    if (m_kind == Kind::Panel && blends) {
        auto *shadow = new QGraphicsDropShadowEffect(content);
        shadow->setColor(QColor(0, 0, 0, 64));
        shadow->setBlurRadius(18);
        shadow->setOffset(0, 6);
        content->setGraphicsEffect(shadow);
    }
    layout()->addWidget(content);
    content->show();
    if (m_kind == Kind::Panel)
        adjustSize();
    updateShape();
}

void ReminderWindow::updateShape()
{
    if (m_kind != Kind::Panel || m_blends || !m_content) {
        clearMask();
        return;
    }
    // Without a compositor the see-through parts would show black: cut the
    // window to the card.
    auto *card = qobject_cast<ReminderCard *>(m_content.data());
    const int radius = card ? card->radius() : 0;
    QPainterPath path;
    path.addRoundedRect(QRectF(m_content->geometry()), radius, radius);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void ReminderWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateShape();
}

void ReminderWindow::mousePressEvent(QMouseEvent *event)
{
    if (m_kind != Kind::Panel || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The window manager moves the panel where it can (the pointer then
    // belongs to it); otherwise the panel follows the pointer itself, where
    // it may place itself.
    if (windowHandle() && windowHandle()->startSystemMove()) {
        event->accept();
        return;
    }
    if (m_movesItself)
        m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    event->accept();
}

void ReminderWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragOffset && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - *m_dragOffset);
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void ReminderWindow::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragOffset.reset();
    QWidget::mouseReleaseEvent(event);
}

} // namespace Tavlo
