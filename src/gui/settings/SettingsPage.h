#pragma once

#include <QScrollArea>

class QVBoxLayout;

namespace Tavlo {

// A tab of the settings window: a column of titled sections that scrolls
// when it is taller than the window.
class SettingsPage : public QScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsPage)

public:
    explicit SettingsPage(QWidget *parent = nullptr);

protected:
    // Sections are added here; a stretch below them keeps them at the top.
    QVBoxLayout *column() const { return m_column; }
    void finishColumn();

private:
    QVBoxLayout *m_column = nullptr;
};

} // namespace Tavlo
