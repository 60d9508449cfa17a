#pragma once

#include "core/permissions/MediaPermissions.h"

#include <QColor>
#include <QWidget>

class QLabel;
class QPalette;

namespace Tavlo {

// A permission's state as a coloured mark and a few words ("Allowed",
// "Not decided", …).
class PermissionBadge final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PermissionBadge)

public:
    explicit PermissionBadge(QWidget *parent = nullptr);

    void setBadge(const SettingsBadge &badge);
    const SettingsBadge &badge() const { return m_badge; }
    QString text() const;

    static QColor color(SettingsBadge::Tone tone, const QPalette &palette);

protected:
    void changeEvent(QEvent *event) override;

private:
    void redraw();

    QLabel *m_mark = nullptr;
    QLabel *m_text = nullptr;
    SettingsBadge m_badge;
};

} // namespace Tavlo
