/*
 * Shows a non-modal warning that carries the page's address and a Copy link button. A static
 * guarded pointer remembers the last box: each call closes it first, and because the box deletes
 * itself on close, the pointer then reads null, so at most one is up.
 */
#include "gui/ui/BrowserFailureNotice.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace Tavlo::BrowserFailureNotice {

void show(QWidget *parent, const QUrl &url)
{
    static QPointer<QMessageBox> shown;
    if (shown)
        shown->close();
    auto *box =
        new QMessageBox(QMessageBox::Warning, QStringLiteral("No browser opened"),
                        QStringLiteral("Tavlo could not open your web browser."), QMessageBox::Close, parent);
    box->setObjectName(QStringLiteral("browserFailureNotice"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->setInformativeText(QStringLiteral("Copy the link and open it in a browser of your choice:\n") +
                            url.toDisplayString());
    QPushButton *copy = box->addButton(QStringLiteral("Copy link"), QMessageBox::ActionRole);
    copy->setObjectName(QStringLiteral("copyLinkButton"));
    copy->setAccessibleName(QStringLiteral("Copy link"));
    // Copying keeps the message up, so the user sees the link went.
    copy->disconnect();
    // The box is the context, so the lambda goes with it; the button is the box's child and lives
    // as long as it.
    QObject::connect(copy, &QAbstractButton::clicked, box, [url, copy] {
        // The clipboard gets the fully encoded form, while the message shows the display form.
        QGuiApplication::clipboard()->setText(url.toString(QUrl::FullyEncoded));
        copy->setText(QStringLiteral("Copied"));
        copy->setAccessibleName(QStringLiteral("Copied"));
    });
    shown = box;
    box->show();
}

} // namespace Tavlo::BrowserFailureNotice
