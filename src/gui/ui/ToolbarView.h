#pragma once

#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace Tavlo {

class MeetRouter;

// The bar across the top of the main window: the sidebar toggle, Home, New
// meeting, Calendar, Reload, Open in browser, the join field with its Join
// button and error text, and Settings. While it is on screen it is the
// router's join field, so "Join by Link or Code…" puts the cursor in it.
class ToolbarView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ToolbarView)

public:
    using UrlOpener = std::function<void(const QUrl &url)>;

    // toggleSidebar and settings are the window's shared actions; openInBrowser
    // hands a URL to the desktop's default browser.
    ToolbarView(MeetRouter &router, QAction *toggleSidebar, QAction *settings, UrlOpener openInBrowser,
                QWidget *parent = nullptr);
    ~ToolbarView() override;

    static constexpr char InvalidJoinText[] = "That doesn't look like a Meet link or code.";

    QString joinText() const;
    std::optional<QString> joinError() const { return m_joinError; }

    // Joins what the field holds: the meeting on success (the field empties),
    // otherwise the error text beside the field (the text stays).
    void submitJoin();

    // The message under the field after a failed join.
    QLabel *errorLabel() const { return m_errorLabel; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeError();
    QToolButton *addButton(const QString &name, const QString &text, const QIcon &icon, const QString &help);
    void setJoinError(const std::optional<QString> &error);
    void updateJoinEnabled();

    MeetRouter &m_router;
    UrlOpener m_openInBrowser;
    QLineEdit *m_joinField = nullptr;
    QPushButton *m_joinButton = nullptr;
    // Under the join field, in the toolbar's parent so it can lie over the
    // page below the bar.
    QLabel *m_errorLabel = nullptr;
    std::optional<QString> m_joinError;
};

} // namespace Tavlo
