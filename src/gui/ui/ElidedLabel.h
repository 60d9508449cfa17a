#pragma once

#include <QLabel>

namespace Tavlo {

// A one-line label that ends in "…" when its text does not fit, instead of
// being cut off mid-letter or widening its column.
class ElidedLabel final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ElidedLabel)

public:
    explicit ElidedLabel(const QString &text = QString(), QWidget *parent = nullptr);

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace Tavlo
