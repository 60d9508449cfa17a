/*
 * Owns the settings window and its one shared instance. showShared creates the window on first use
 * with SettingsServices::shared() and keeps it in a guarded static slot. While the window is
 * hidden, showShared places it over the window the request came from; it then shows, raises and
 * activates it. The constructor builds the five tabs from one table of page, label and symbol, and
 * adds the closing shortcuts. hideEvent has the calendar tab drop unsaved input when the window is
 * hidden other than by minimising.
 */
#include "gui/settings/SettingsWindow.h"

#include "gui/settings/AboutSettingsTab.h"
#include "gui/settings/CalendarSettingsTab.h"
#include "gui/settings/GeneralSettingsTab.h"
#include "gui/settings/PermissionsSettingsTab.h"
#include "gui/settings/RemindersSettingsTab.h"
#include "gui/style/SymbolIcon.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWindow>

namespace Tavlo {
namespace {

// The QPointer becomes null when the window is deleted, so showShared then builds a new window
// instead of using a dangling pointer.
QPointer<SettingsWindow> &sharedSlot()
{
    static QPointer<SettingsWindow> window;
    return window;
}

// The window the settings were asked for from: the active one, else the
// main window.
QWidget *ownerWindow()
{
    // The settings window itself is skipped so it is never placed over itself. The fallback is a
    // visible top-level named "main"; with neither, the result is null and placeOver does nothing.
    if (QWidget *active = QApplication::activeWindow(); active && !qobject_cast<SettingsWindow *>(active))
        return active;
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->objectName() == QLatin1String("main") && window->isVisible())
            return window;
    }
    return nullptr;
}

} // namespace

// The window is top-level because of Qt::Window even when it has a parent, and it keeps FixedSize.
SettingsWindow::SettingsWindow(SettingsServices services, QWidget *parent)
    : QWidget(parent, Qt::Window), m_services(std::move(services))
{
    setWindowTitle(QStringLiteral("Tavlo Settings"));
    setAccessibleName(QStringLiteral("Tavlo Settings"));
    setFixedSize(FixedSize);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    m_tabs = new QTabWidget(this);
    m_tabs->setAccessibleName(QStringLiteral("Settings tabs"));
    m_tabs->setDocumentMode(false);
    layout->addWidget(m_tabs);

    m_general = new GeneralSettingsTab(m_services, m_tabs);
    m_calendar = new CalendarSettingsTab(m_services, m_tabs);
    m_reminders = new RemindersSettingsTab(m_services, m_tabs);
    m_permissions = new PermissionsSettingsTab(m_services, m_tabs);
    m_about = new AboutSettingsTab(m_tabs);

    const struct
    {
        QWidget *page;
        const char *label;
        const char *symbol;
    } pages[] = {
        {m_general, "General", "gearshape"}, {m_calendar, "Calendar", "calendar"},
        {m_reminders, "Reminders", "bell"},  {m_permissions, "Permissions", "lock.shield"},
        {m_about, "About", "info.circle"},
    };
    // The table order sets the tab indices and must match the Tab enum, because showSharedAt uses
    // int(tab) as the index.
    for (const auto &page : pages) {
        const QString label = QString::fromLatin1(page.label);
        page.page->setAccessibleName(label);
        m_tabs->addTab(page.page, SymbolIcon::icon(QString::fromLatin1(page.symbol)), label);
    }

    // Closed like any settings window: Escape, or the desktop's Close keys.
    for (const QKeySequence &keys : {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close)}) {
        // A window shortcut fires only while this window is the active one.
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &QWidget::close);
    }
}

void SettingsWindow::placeOver(QWidget *owner)
{
    // A null owner, or the window itself, leaves placement to the window system.
    if (!owner || owner == this)
        return;
    // A Wayland compositor places the window itself, over its owner when it
    // knows it; elsewhere Tavlo centres it over the owner.
    winId();
    // winId() above creates the native window, so windowHandle() exists here for
    // setTransientParent.
    if (QWindow *handle = windowHandle(); handle && owner->windowHandle())
        handle->setTransientParent(owner->windowHandle());
    const QRect frame = owner->frameGeometry();
    // Before the first show the frame size can be empty, so the widget size stands in for it.
    QRect placed(QPoint(), frameSize().isEmpty() ? size() : frameSize());
    placed.moveCenter(frame.center());
    if (const QScreen *screen = owner->screen()) {
        // Whole on the owner's screen, also when the owner is partly off it.
        const QRect available = screen->availableGeometry();
        // For example, with available x 0..1919 and a width of 560, left is clamped to 0..1360.
        // qMax keeps the range valid when the window is wider than the screen, which pins it to
        // the left edge.
        placed.moveLeft(qBound(available.left(), placed.left(),
                               qMax(available.left(), available.right() - placed.width() + 1)));
        placed.moveTop(qBound(available.top(), placed.top(),
                              qMax(available.top(), available.bottom() - placed.height() + 1)));
    }
    move(placed.topLeft());
}

void SettingsWindow::showShared()
{
    QPointer<SettingsWindow> &window = sharedSlot();
    if (!window)
        window = new SettingsWindow(SettingsServices::shared());
    // Only a hidden window is placed again, so a visible window the user has moved stays where it
    // is.
    if (!window->isVisible())
        window->placeOver(ownerWindow());
    // showNormal restores a minimised window, which show alone does not do.
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

void SettingsWindow::showSharedAt(Tab tab)
{
    showShared();
    // showShared has just filled the slot, so the pointer is not null here.
    sharedSlot()->tabs()->setCurrentIndex(int(tab));
}

SettingsWindow *SettingsWindow::sharedWindow()
{
    return sharedSlot();
}

void SettingsWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A secret typed but not saved does not stay behind in a closed window.
    if (!isMinimized())
        m_calendar->discardTransientState();
}

} // namespace Tavlo
