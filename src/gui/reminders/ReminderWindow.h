#pragma once

#include <QMargins>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace Tavlo {

// A floating window for reminder content: frameless, above other windows,
// shown without activating Tavlo and never taking the keyboard, so the
// application the user is typing in keeps it. The reminder panel can be
// dragged by its background; the full-screen alert cannot.
class ReminderWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReminderWindow)

public:
    enum class Kind
    {
        Panel,
        FullScreen,
    };

    // Room around the panel's card for its shadow (black at 25 %, blurred
    // by 18 px, 6 px down). The right and top ones are also the card's
    // distance from the screen's edges, so the window's own corner sits in
    // the corner of the screen.
    static constexpr QMargins PanelShadowMargins{18, 14, 14, 26};

    explicit ReminderWindow(Kind kind);

    Kind kind() const { return m_kind; }
    QWidget *content() const { return m_content; }

    // Replaces the content. blends: whether the desktop shows translucent
    // windows over what lies below; where it does not, the panel is cut to
    // its card's shape and has no shadow.
    void setContent(QWidget *content, bool blends);

    // Whether the window may move itself when the window manager cannot
    // move it for the user. A Wayland client cannot place its windows: only
    // the compositor moves them there. Default: yes.
    void setMovesItself(bool movesItself) { m_movesItself = movesItself; }
    bool movesItself() const { return m_movesItself; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateShape();

    const Kind m_kind;
    QPointer<QWidget> m_content;
    bool m_blends = true;
    bool m_movesItself = true;
    // Where the pointer grabbed the window, while it is dragged by hand.
    std::optional<QPoint> m_dragOffset;
};

} // namespace Tavlo
