#pragma once

#include "core/app/CallCommand.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSystemTrayIcon;

namespace Tavlo {

class AppActivator;
class CallControls;
class MeetRouter;

// What the tray's actions work on. The application gives the shared
// instances; tests give their own.
struct TrayServices
{
    MeetRouter *router = nullptr;
    // Brings the main window back on screen (it may have been closed to the
    // tray) and to the front.
    std::function<void()> showMainWindow;
    // Opens a URL in the desktop's default browser.
    std::function<bool(const QUrl &url)> openInBrowser;
    // "Quit Tavlo": the main window's own action, so that every way of
    // quitting is the same.
    QAction *quit = nullptr;
    // The call controls shown during a call; optional.
    CallControls *callControls = nullptr;
};

// The tray's actions, shared by the popup and the context menu.
class TrayActions final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrayActions)

public:
    explicit TrayActions(TrayServices services, QObject *parent = nullptr);

    QAction *newMeeting() const { return m_newMeeting; }
    QAction *home() const { return m_home; }
    QAction *calendar() const { return m_calendar; }
    QAction *openInBrowser() const { return m_openInBrowser; }
    QAction *quit() const { return m_services.quit; }
    CallControls *callControls() const { return m_services.callControls; }

    // Joins what was typed when it is a meeting link or code; brings the
    // main window forward either way.
    void join(const QString &text);

    // New meeting, the join entry ("Join by Link or Code…", which opens the
    // popup), Meet home, Calendar week, Open Meet in browser and Quit Tavlo.
    QMenu *makeMenu(QAction *joinEntry, QWidget *parent = nullptr) const;

private:
    TrayServices m_services;
    QAction *m_newMeeting = nullptr;
    QAction *m_home = nullptr;
    QAction *m_calendar = nullptr;
    QAction *m_openInBrowser = nullptr;
};

// The small window that drops down from the tray icon: the main actions
// without switching to the main window. It closes as soon as the user
// clicks elsewhere.
class TrayPopup final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrayPopup)

public:
    static constexpr int Width = 300;

    explicit TrayPopup(TrayActions &actions, QWidget *parent = nullptr);

    QLineEdit *joinField() const { return m_joinField; }
    QPushButton *joinButton() const { return m_joinButton; }
    // The call's state and controls; shown only during a call.
    QWidget *callSection() const { return m_callSection; }
    QLabel *callStateLabel() const { return m_callState; }

    // Next to the icon's area when the desktop reports one, otherwise under
    // the pointer, kept on the screen.
    void popUpNear(const QRect &iconGeometry);

protected:
    // A frameless popup draws its own edge, so it stands apart from what is
    // behind it on any desktop.
    void paintEvent(QPaintEvent *event) override;

private:
    void updateJoinButton();
    void join();
    void updateCallSection();

    TrayActions &m_actions;
    QLineEdit *m_joinField = nullptr;
    QPushButton *m_joinButton = nullptr;
    QWidget *m_callSection = nullptr;
    QLabel *m_callState = nullptr;
};

// The icon in the desktop's tray (a StatusNotifierItem on most Linux
// desktops), with the popup on activation and the same actions in its
// context menu, for desktops that only show menus.
class TrayIcon final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrayIcon)

public:
    // Null, after one line in the log, when the desktop has no tray (plain
    // GNOME without an extension).
    static TrayIcon *createIfAvailable(TrayServices services, QObject *parent = nullptr);

    ~TrayIcon() override;

    QSystemTrayIcon *icon() const { return m_icon; }
    TrayPopup *popup() const { return m_popup; }
    TrayActions *actions() const { return m_actions; }
    QAction *joinEntry() const { return m_joinEntry; }

    void showPopup();

    // The icon drawn for the call's state: the application's icon, with a
    // badge during a call (green; red and struck through while muted).
    static QIcon iconFor(bool inCall, const CallMediaState &state);

private:
    TrayIcon(TrayServices services, QObject *parent);
    // The icon, its tooltip and the menu's call entries follow the call.
    void followCall();

    TrayActions *m_actions = nullptr;
    QAction *m_joinEntry = nullptr;
    QSystemTrayIcon *m_icon = nullptr;
    QPointer<QMenu> m_menu;
    TrayPopup *m_popup = nullptr;
    QAction *m_callStateEntry = nullptr;
    QAction *m_callSeparator = nullptr;
};

} // namespace Tavlo
