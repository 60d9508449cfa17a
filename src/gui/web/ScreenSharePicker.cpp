#include "gui/web/ScreenSharePicker.h"

#include <QWebEnginePage>

#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)

#include <QDialog>
#include <QDialogButtonBox>
#include <QIdentityProxyModel>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEngineDesktopMediaRequest>
#include <QWebEngineView>

namespace Tavlo {

namespace {

// The dialog open for a page, kept as a child of the page so that it is
// found from the page alone.
class OpenPicker final : public QObject
{
public:
    static constexpr char Name[] = "tavloOpenScreenSharePicker";

    OpenPicker(QDialog *open, QObject *page) : QObject(page), dialog(open)
    {
        setObjectName(QLatin1String(Name));
        connect(open, &QObject::destroyed, this, &QObject::deleteLater);
    }
    QPointer<QDialog> dialog;
};

// The engine's names of screens and windows, with a name of Tavlo's for a
// source the engine leaves unnamed (screens often are).
class SourceNames final : public QIdentityProxyModel
{
public:
    SourceNames(QAbstractItemModel *sources, QString unnamed, QObject *parent)
        : QIdentityProxyModel(parent), m_unnamed(std::move(unnamed))
    {
        setSourceModel(sources);
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        QVariant value = QIdentityProxyModel::data(index, role);
        if ((role == Qt::DisplayRole || role == Qt::AccessibleTextRole) &&
            value.toString().trimmed().isEmpty())
            return m_unnamed.arg(index.row() + 1);
        return value;
    }

private:
    QString m_unnamed;
};

class PickerDialog final : public QDialog
{
public:
    PickerDialog(const QWebEngineDesktopMediaRequest &request, QWidget *parent)
        : QDialog(parent), m_request(request)
    {
        setObjectName(QLatin1String(ScreenSharePicker::DialogName));
        setWindowTitle(QStringLiteral("Share your screen"));
        setAccessibleName(windowTitle());

        auto *layout = new QVBoxLayout(this);
        auto *intro = new QLabel(QStringLiteral("Choose what the meeting can see."));
        intro->setAccessibleName(intro->text());
        layout->addWidget(intro);

        m_screens = addList(layout, QStringLiteral("Entire screen"), ScreenSharePicker::ScreensName,
                            m_request.screensModel(), QStringLiteral("Screen %1"));
        m_windows = addList(layout, QStringLiteral("Window"), ScreenSharePicker::WindowsName,
                            m_request.windowsModel(), QStringLiteral("Window %1"));
        m_noWindows = new QLabel(QStringLiteral("No windows can be shared."));
        m_noWindows->setAccessibleName(m_noWindows->text());
        layout->addWidget(m_noWindows);

        auto *buttons = new QDialogButtonBox;
        m_share = buttons->addButton(QStringLiteral("Share"), QDialogButtonBox::AcceptRole);
        m_share->setAccessibleName(m_share->text());
        m_share->setDefault(true);
        QPushButton *cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
        cancel->setAccessibleName(cancel->text());
        layout->addWidget(buttons);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

        // One choice across both lists.
        connect(m_screens->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
            if (m_screens->selectionModel()->hasSelection())
                m_windows->clearSelection();
            updateState();
        });
        connect(m_windows->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
            if (m_windows->selectionModel()->hasSelection())
                m_screens->clearSelection();
            updateState();
        });
        for (QListView *list : {m_screens, m_windows}) {
            // Return or a double click on a source shares it.
            connect(list, &QListView::activated, this, &QDialog::accept);
            // The engine keeps the lists up to date while the dialog is open.
            connect(list->model(), &QAbstractItemModel::rowsInserted, this, &PickerDialog::updateState);
            connect(list->model(), &QAbstractItemModel::rowsRemoved, this, &PickerDialog::updateState);
            connect(list->model(), &QAbstractItemModel::modelReset, this, &PickerDialog::updateState);
        }

        // The first screen is offered, so Return alone shares it, as
        // browsers do.
        if (m_screens->model()->rowCount() > 0) {
            m_screens->setCurrentIndex(m_screens->model()->index(0, 0));
            m_screens->setFocus();
        }
        updateState();
    }

    ~PickerDialog() override
    {
        // Whatever way the dialog goes, the page gets its answer: a request
        // dropped unanswered would make the engine share the first screen.
        answer(false);
        // The views let go of the engine's models before the request (and
        // with it the models) goes.
        m_screens->setModel(nullptr);
        m_windows->setModel(nullptr);
    }

    void accept() override
    {
        if (!answer(true))
            return;
        QDialog::accept();
        deleteLater();
    }

    void reject() override
    {
        answer(false);
        QDialog::reject();
        deleteLater();
    }

private:
    QListView *addList(QVBoxLayout *layout, const QString &title, const char *name,
                       QAbstractListModel *sources, const QString &unnamed)
    {
        auto *label = new QLabel(title);
        label->setAccessibleName(title);
        auto *list = new QListView;
        list->setObjectName(QLatin1String(name));
        list->setAccessibleName(title);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setModel(new SourceNames(sources, unnamed, list));
        label->setBuddy(list);
        layout->addWidget(label);
        layout->addWidget(list);
        return list;
    }

    // The row picked in a list, in the engine's model, if any.
    static QModelIndex picked(const QListView *list)
    {
        const QModelIndexList rows = list->selectionModel()->selectedIndexes();
        if (rows.isEmpty())
            return {};
        const auto *names = static_cast<const SourceNames *>(list->model());
        return names->mapToSource(rows.first());
    }

    void updateState()
    {
        m_noWindows->setVisible(m_windows->model()->rowCount() == 0);
        m_share->setEnabled(picked(m_screens).isValid() || picked(m_windows).isValid());
    }

    // Answers the request once; sharing needs a source still offered.
    bool answer(bool share)
    {
        if (m_answered)
            return true;
        if (share) {
            const QModelIndex screen = picked(m_screens);
            const QModelIndex window = picked(m_windows);
            if (screen.isValid() && screen.row() < m_request.screensModel()->rowCount())
                m_request.selectScreen(screen);
            else if (window.isValid() && window.row() < m_request.windowsModel()->rowCount())
                m_request.selectWindow(window);
            else
                return false;
        } else {
            m_request.cancel();
        }
        m_answered = true;
        return true;
    }

    QWebEngineDesktopMediaRequest m_request;
    bool m_answered = false;
    QListView *m_screens = nullptr;
    QListView *m_windows = nullptr;
    QLabel *m_noWindows = nullptr;
    QPushButton *m_share = nullptr;
};

} // namespace

void offerScreenSharePicker(QWebEnginePage &page, std::function<bool(const QUrl &)> mayCapture)
{
    QWebEnginePage *asking = &page;
    QObject::connect(
        &page, &QWebEnginePage::desktopMediaRequested, &page,
        [asking, mayCapture = std::move(mayCapture)](const QWebEngineDesktopMediaRequest &request) {
            // A second request replaces one still open.
            ScreenSharePicker::closeFor(*asking);
            // Nothing to choose from (no screen the engine can
            // capture, as on a Wayland session without its
            // PipeWire capturer): refused, as the engine itself
            // does when nobody answers.
            if (!mayCapture(asking->url()) ||
                (request.screensModel()->rowCount() == 0 && request.windowsModel()->rowCount() == 0)) {
                request.cancel();
                return;
            }
            QWidget *host = nullptr;
            if (QWebEngineView *view = QWebEngineView::forPage(asking); view && view->window()->isVisible())
                host = view->window();
            auto *dialog = new PickerDialog(request, host);
            dialog->setWindowModality(host ? Qt::WindowModal : Qt::ApplicationModal);
            new OpenPicker(dialog, asking);
            dialog->open();
        });
}

void ScreenSharePicker::closeFor(QWebEnginePage &page)
{
    const QList<QObject *> open =
        page.findChildren<QObject *>(QLatin1String(OpenPicker::Name), Qt::FindDirectChildrenOnly);
    for (QObject *child : open) {
        auto *picker = static_cast<OpenPicker *>(child);
        // Deleting the dialog answers its request with a refusal.
        delete picker->dialog.data();
        delete picker;
    }
}

} // namespace Tavlo

#else

namespace Tavlo {

// The engine shares the primary screen by itself.
void offerScreenSharePicker(QWebEnginePage &, std::function<bool(const QUrl &)>) {}

void ScreenSharePicker::closeFor(QWebEnginePage &) {}

} // namespace Tavlo

#endif
