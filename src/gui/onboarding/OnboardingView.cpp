/*
 * Builds the first-launch walkthrough inside a scroll area: a panel with one row per permission
 * kind, a browser companion panel, the Continue and Continue anyway buttons and a status note.
 * refresh() has the permission service read again and rescans browsers, then readPermissions()
 * copies the service's answers into the granted fields and emits their signals, and redraw()
 * brings every control in line with those fields. A row's button goes through
 * handlePermissionButton, which either opens the desktop's privacy page or asks, then schedules
 * another refresh. m_busy and m_finishing switch the buttons off while a request or completion is
 * under way, and finishOnboarding marks onboarding completed in the settings, at once or after
 * showing a note.
 */
#include "gui/onboarding/OnboardingView.h"

#include "core/app/SettingsStore.h"
#include "gui/companion/BrowserInstall.h"
#include "gui/companion/BrowserRow.h"
#include "gui/platform/DesktopApps.h"
#include "gui/platform/MediaPermissionService.h"
#include "gui/style/FormStyle.h"
#include "gui/style/SymbolIcon.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace Tavlo {

namespace {

// Used for the welcome mark and each row's "Allowed" text, so both show the same green.
const QColor Green(0x34, 0xc7, 0x59);

// A panel and the status note are both 440 + 2 × 18 = 476 pixels wide, so their edges line up in
// the column.
constexpr int PanelContentWidth = 440;
constexpr int PanelMargin = 18;

// The icon is drawn at 20×20 for the label's device pixel ratio, so it stays sharp on scaled
// screens; the fixed 24-pixel width keeps the text beside it aligned from row to row.
QLabel *symbolLabel(const QString &symbol, QWidget *parent, const QString &name)
{
    auto *label = new QLabel(parent);
    label->setFixedWidth(24);
    label->setAlignment(Qt::AlignCenter);
    label->setPixmap(SymbolIcon::icon(symbol).pixmap(QSize(20, 20), label->devicePixelRatioF()));
    label->setAccessibleName(name);
    return label;
}

// Centres a widget of fixed width between two stretches. Added with an
// alignment instead, a widget whose height depends on its width (wrapped
// text) is given the height of its unwrapped minimum, and rows get cut.
void addCentred(QVBoxLayout *into, QWidget *widget)
{
    auto *line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->addStretch(1);
    line->addWidget(widget);
    line->addStretch(1);
    into->addLayout(line);
}

// Plain text, so a title is never read as markup; the bold font is derived from the label's own
// font.
QLabel *headline(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    label->setAccessibleName(text);
    return label;
}

} // namespace

// Gathers the application-wide instances and the whole browser catalogue; the constructor takes
// Services by value, so any other set can be passed instead.
OnboardingView::Services OnboardingView::Services::shared()
{
    return Services{&SettingsStore::instance(), &MediaPermissionService::shared(), &DesktopApps::shared(),
                    BrowserInstall::all()};
}

OnboardingView::OnboardingView(Services services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services))
{
    setObjectName(QStringLiteral("onboarding"));
    setAccessibleName(QStringLiteral("Welcome to Tavlo"));
    setAutoFillBackground(true);

    // On a screen too small for it (a small laptop, a high scale factor)
    // the walkthrough scrolls, so that Continue can always be reached.
    auto *frame = new QVBoxLayout(this);
    // No margins, so the scroll area fills the view; the body below becomes its widget only once
    // its layout is complete.
    frame->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("onboardingScroll"));
    m_scroll->setAccessibleName(QStringLiteral("Welcome to Tavlo"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Resizable, so the body takes the viewport's width and only scrolls sideways when its content
    // is wider than that.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    frame->addWidget(m_scroll);
    auto *body = new QWidget(m_scroll);
    body->setObjectName(QStringLiteral("onboardingBody"));

    auto *outer = new QVBoxLayout(body);
    outer->setContentsMargins(36, 36, 36, 36);
    outer->setSpacing(22);
    // Together with the stretch added after the footer, this centres the column vertically when
    // the window has room to spare.
    outer->addStretch(1);

    // Created with the view as parent; adding it to the body's layout moves it into the body.
    auto *mark = new QLabel(this);
    mark->setAlignment(Qt::AlignCenter);
    mark->setPixmap(
        SymbolIcon::tinted(QStringLiteral("video.fill"), Green).pixmap(QSize(54, 54), devicePixelRatioF()));
    mark->setAccessibleName(QStringLiteral("Tavlo"));
    outer->addWidget(mark, 0, Qt::AlignHCenter);

    auto *title = new QLabel(QStringLiteral("Welcome to Tavlo"), this);
    title->setObjectName(QStringLiteral("welcomeTitle"));
    QFont large = title->font();
    // A font sized in pixels reports a point size of -1, so 10 points stands in: 10 × 2.2 = 22
    // points; a 9-point font gives 19.8.
    large.setPointSizeF((large.pointSizeF() > 0 ? large.pointSizeF() : 10) * 2.2);
    large.setBold(true);
    title->setFont(large);
    title->setAccessibleName(title->text());
    outer->addWidget(title, 0, Qt::AlignHCenter);

    auto *intro = FormStyle::caption(
        QStringLiteral("Google Meet in a proper desktop app \u2014 one window, your meetings in the sidebar, "
                       "reminders before they start.\nTavlo needs three permissions from your desktop. "
                       "Each is asked once; your answers stick across launches."),
        this);
    intro->setObjectName(QStringLiteral("introText"));
    intro->setAlignment(Qt::AlignCenter);
    // The caption is given the view's own font, so the introduction is the same size as the rest
    // of the window.
    intro->setFont(font());
    // A fixed width and the height for it: a wrapped label that the layout
    // centres is otherwise given less height than its lines need.
    intro->setFixedWidth(460);
    // heightForWidth(460) is the height the wrapped text needs at exactly the fixed width; it
    // becomes the floor, so no line is cut.
    intro->setMinimumHeight(intro->heightForWidth(460));
    intro->setAccessibleName(QStringLiteral("Introduction"));
    addCentred(outer, intro);

    QVBoxLayout *permissionRows = nullptr;
    // panel() hands back the frame and, through the pointer, the layout the rows go into.
    QWidget *permissionsPanel = panel(&permissionRows);
    permissionsPanel->setObjectName(QStringLiteral("permissionsPanel"));
    permissionsPanel->setAccessibleName(QStringLiteral("Permissions"));
    // Each row writes its parts into m_rows at the kind's numeric value, so every kind in AllKinds
    // must index one of m_rows' three slots.
    for (PermissionKind kind : Permissions::AllKinds)
        permissionRows->addWidget(buildPermissionRow(kind, permissionsPanel));
    addCentred(outer, permissionsPanel);

    QVBoxLayout *browserContent = nullptr;
    QWidget *browserPanel = panel(&browserContent);
    browserPanel->setObjectName(QStringLiteral("browserPanel"));
    browserPanel->setAccessibleName(QStringLiteral("Browser companion"));
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(
        symbolLabel(QStringLiteral("puzzlepiece.extension.fill"), browserPanel, QStringLiteral("Extension")),
        0, Qt::AlignVCenter);
    auto *headerTexts = new QVBoxLayout;
    headerTexts->setSpacing(1);
    headerTexts->addWidget(headline(QStringLiteral("Browser companion"), browserPanel));
    headerTexts->addWidget(FormStyle::caption(
        QStringLiteral("Optional \u2014 Meet links clicked in your browser open in Tavlo instead of a tab."),
        browserPanel));
    header->addLayout(headerTexts, 1);
    browserContent->addLayout(header);
    // Stays empty until the first refresh; refresh() always fills it then, since no browser rows
    // exist yet.
    m_browserList = new QVBoxLayout;
    m_browserList->setSpacing(12);
    browserContent->addLayout(m_browserList);
    // Its parent is the browser panel, which redrawBrowsers() also uses as the parent of every
    // browser row.
    m_noBrowser =
        FormStyle::caption(QStringLiteral("No supported browser detected on this computer."), browserPanel);
    m_noBrowser->setObjectName(QStringLiteral("noBrowserText"));
    browserContent->addWidget(m_noBrowser);
    addCentred(outer, browserPanel);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_continue = new QPushButton(QStringLiteral("Continue"), this);
    m_continue->setObjectName(QStringLiteral("continueButton"));
    m_continue->setAccessibleName(QStringLiteral("Continue"));
    m_continue->setDefault(true);
    // Passing no note completes at once, with no pause.
    connect(m_continue, &QPushButton::clicked, this, [this] { finishOnboarding(std::nullopt); });
    m_continueAnyway = new QPushButton(QStringLiteral("Continue anyway"), this);
    m_continueAnyway->setObjectName(QStringLiteral("continueAnywayButton"));
    m_continueAnyway->setAccessibleName(QStringLiteral("Continue anyway"));
    m_continueAnyway->setFlat(true);
    connect(m_continueAnyway, &QPushButton::clicked, this, [this] {
        // Evaluated again at click time: if the camera and microphone states no longer offer a
        // reason, the press does nothing.
        if (const std::optional<ContinueAnyway> why = continueAnyway())
            finishOnboarding(why->note);
    });
    buttons->addStretch(1);
    buttons->addWidget(m_continue);
    buttons->addWidget(m_continueAnyway);
    buttons->addStretch(1);
    outer->addLayout(buttons);

    m_note = FormStyle::caption(QString(), this);
    m_note->setObjectName(QStringLiteral("statusNote"));
    m_note->setAlignment(Qt::AlignCenter);
    m_note->setAccessibleName(QStringLiteral("Status"));
    // The same width as the panels, and wrapped within it, so a long note does not widen the
    // column.
    m_note->setFixedWidth(PanelContentWidth + 2 * PanelMargin);
    m_note->setWordWrap(true);
    addCentred(outer, m_note);

    auto *footer = FormStyle::caption(
        QStringLiteral("You can change these anytime in your desktop's privacy settings."), this);
    footer->setObjectName(QStringLiteral("footerText"));
    // Kept on one line; where it is wider than the viewport, the horizontal scroll bar appears.
    footer->setWordWrap(false);
    footer->setAlignment(Qt::AlignCenter);
    footer->setAccessibleName(QStringLiteral("Where to change permissions"));
    outer->addWidget(footer, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    // Set only after every child is laid out, so the scroll area sizes the body from its complete
    // layout.
    m_scroll->setWidget(body);

    // A main window has no default button of its own: Return and Enter
    // anywhere in the walkthrough press Continue.
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto *shortcut = new QShortcut(QKeySequence(key), this);
        // Active only while the focus is in this view or one of its children.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            // Checks what the button itself would allow, so a key press never gets past a disabled
            // or hidden Continue.
            if (m_continue->isEnabled() && m_continue->isVisible())
                m_continue->click();
        });
    }

    // A change made in the desktop's settings shows as soon as the user
    // comes back, once the desktop has answered.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // Refreshes only when the application becomes active again and the walkthrough is on
        // screen; an inactive or hidden walkthrough ignores the change.
        if (state == Qt::ApplicationActive && isVisible())
            refresh();
    });
    // A change the service reports is only read again; it does not rescan the browsers.
    connect(m_services.permissions, &MediaPermissionService::changed, this, &OnboardingView::readPermissions);

    // Draws the initial state: all granted fields are false and the screen state is NotDetermined
    // until the first reading.
    redraw();
}

QWidget *OnboardingView::panel(QVBoxLayout **content)
{
    auto *frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    // The fixed width makes the rows' detail captions wrap inside 440 pixels of content.
    frame->setFixedWidth(PanelContentWidth + 2 * PanelMargin);
    frame->setAutoFillBackground(true);
    QPalette palette = frame->palette();
    // The panel is filled with the palette's AlternateBase colour, so it stands apart from the
    // window background.
    palette.setColor(QPalette::Window, palette.color(QPalette::AlternateBase));
    frame->setPalette(palette);
    *content = new QVBoxLayout(frame);
    (*content)->setContentsMargins(PanelMargin, PanelMargin, PanelMargin, PanelMargin);
    (*content)->setSpacing(12);
    return frame;
}

// Fills the kind's Row in m_rows with its detail caption, its Allowed label and its action button;
// redraw() later sets their texts and visibility.
QWidget *OnboardingView::buildPermissionRow(PermissionKind kind, QWidget *parent)
{
    const QString title = Permissions::title(kind);
    auto *rowWidget = new QWidget(parent);
    rowWidget->setAccessibleName(title);
    auto *row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(symbolLabel(Permissions::walkthroughSymbol(kind), rowWidget, title), 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(headline(title, rowWidget));
    Row &parts = m_rows[static_cast<size_t>(kind)];
    parts.detail = FormStyle::caption(QString(), rowWidget);
    // The kind's numeric value is appended, giving each row's detail and button an object name of
    // its own.
    parts.detail->setObjectName(QStringLiteral("permissionDetail") + QString::number(static_cast<int>(kind)));
    parts.detail->setAccessibleName(title + QStringLiteral(" status"));
    // The detail wraps in the row's width; the row is as tall as its lines.
    parts.detail->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    texts->addWidget(parts.detail);
    row->addLayout(texts, 1);

    parts.allowed = new QLabel(rowWidget);
    parts.allowed->setTextFormat(Qt::RichText);
    parts.allowed->setText(
        QStringLiteral("<span style=\"color:%1\">\u2714\uFE0E Allowed</span>").arg(Green.name()));
    parts.allowed->setAccessibleName(title + QStringLiteral(" allowed"));
    row->addWidget(parts.allowed, 0, Qt::AlignVCenter);

    parts.button = new QPushButton(rowWidget);
    parts.button->setObjectName(QStringLiteral("permissionButton") + QString::number(static_cast<int>(kind)));
    // The kind is captured by value, so each button always acts for its own row.
    connect(parts.button, &QPushButton::clicked, this, [this, kind] { handlePermissionButton(kind); });
    row->addWidget(parts.button, 0, Qt::AlignVCenter);
    return rowWidget;
}

QPushButton *OnboardingView::permissionButton(PermissionKind kind) const
{
    return m_rows[static_cast<size_t>(kind)].button;
}

QLabel *OnboardingView::detailLabel(PermissionKind kind) const
{
    return m_rows[static_cast<size_t>(kind)].detail;
}

QLabel *OnboardingView::allowedLabel(PermissionKind kind) const
{
    return m_rows[static_cast<size_t>(kind)].allowed;
}

void OnboardingView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only a show the application itself triggers refreshes; a show the window system causes, such
    // as restoring the window, is left to the application-state handler.
    if (!event->spontaneous())
        refresh();
}

void OnboardingView::refresh()
{
    // Afterwards the service's current answers are read at once; a reading that arrives later
    // comes back through its changed signal.
    m_services.permissions->refresh();
    const QList<Browser> detected = BrowserInstall::detected(m_services.browsers, *m_services.apps);
    // With no browser detected, no rows exist, so every refresh redraws the list; this only shows
    // the no-browser caption again.
    if (detected != m_detectedBrowsers || m_browserRows.isEmpty()) {
        m_detectedBrowsers = detected;
        redrawBrowsers();
    }
    readPermissions();
}

void OnboardingView::readPermissions()
{
    MediaPermissionService &permissions = *m_services.permissions;
    // Each notify signal is emitted after every reading, changed or not.
    m_cameraGranted = permissions.isGranted(PermissionKind::Camera);
    Q_EMIT cameraGrantedChanged();
    m_micGranted = permissions.isGranted(PermissionKind::Microphone);
    Q_EMIT micGrantedChanged();
    // Kept because redraw() uses it for a kind without its own authorization status.
    m_screenState = permissions.screenRecordingStatus();
    m_screenGranted = m_screenState == AuthorizationStatus::Authorized;
    Q_EMIT screenGrantedChanged();
    redraw();
}

bool OnboardingView::isGrantedField(PermissionKind kind) const
{
    switch (kind) {
    case PermissionKind::Camera:
        return m_cameraGranted;
    case PermissionKind::Microphone:
        return m_micGranted;
    case PermissionKind::ScreenRecording:
        // Screen recording, and any value outside the switch, fall through to the screen field.
        break;
    }
    return m_screenGranted;
}

// Only the camera and microphone states and whether each can still be asked count; screen
// recording never offers Continue anyway.
std::optional<ContinueAnyway> OnboardingView::continueAnyway()
{
    MediaPermissionService &permissions = *m_services.permissions;
    return Permissions::continueAnyway(
        permissions.status(PermissionKind::Camera), permissions.canPrompt(PermissionKind::Camera),
        permissions.status(PermissionKind::Microphone), permissions.canPrompt(PermissionKind::Microphone));
}

std::optional<QString> OnboardingView::continueAnywayReason()
{
    if (const std::optional<ContinueAnyway> why = continueAnyway())
        return why->reason;
    return std::nullopt;
}

void OnboardingView::redraw()
{
    MediaPermissionService &permissions = *m_services.permissions;
    std::array<AuthorizationStatus, 3> states{};
    for (PermissionKind kind : Permissions::AllKinds) {
        Row &parts = m_rows[static_cast<size_t>(kind)];
        const AuthorizationStatus state =
            Permissions::hasAuthorizationStatus(kind) ? permissions.status(kind) : m_screenState;
        states[static_cast<size_t>(kind)] = state;
        const QString detail = Permissions::walkthroughDetail(kind, state);
        parts.detail->setText(detail);
        parts.detail->setAccessibleDescription(detail);
        const bool granted = isGrantedField(kind);
        parts.allowed->setVisible(granted);
        const QString action = Permissions::walkthroughActionTitle(kind, state);
        parts.button->setText(action);
        parts.button->setAccessibleName(action + u' ' + Permissions::title(kind));
        parts.button->setAccessibleDescription(detail);
        // Where the desktop has no privacy page for a refused permission,
        // there is nothing such a button could open; with no device there is
        // nothing to ask for.
        const bool opensSettings =
            Permissions::hasAuthorizationStatus(kind) && state == AuthorizationStatus::Denied;
        // The press later acts on this, so it does what the row showed even if the desktop has
        // changed since.
        parts.deniedWhenDrawn = opensSettings;
        const bool reachable =
            !opensSettings || permissions.canOpenPrivacySettings(Permissions::privacyAnchor(kind));
        // For example, a denied camera whose privacy page cannot be opened shows its detail text
        // but no button.
        parts.button->setVisible(!granted && !action.isEmpty() && reachable);
        // A request in flight or a completion switches every row's button off.
        parts.button->setEnabled(!m_busy && !m_finishing);
    }
    // A granted field counts as Authorized whatever the status says, so Continue follows the same
    // reading as the Allowed marks.
    const AuthorizationStatus camera = m_cameraGranted ? AuthorizationStatus::Authorized
                                                       : states[static_cast<size_t>(PermissionKind::Camera)];
    const AuthorizationStatus microphone = m_micGranted
                                               ? AuthorizationStatus::Authorized
                                               : states[static_cast<size_t>(PermissionKind::Microphone)];
    m_continue->setEnabled(Permissions::canContinue(camera, microphone) && !m_busy && !m_finishing);
    const std::optional<ContinueAnyway> why = continueAnyway();
    m_continueAnyway->setVisible(why.has_value());
    // Stays pressable while a request is in flight; only completion switches it off.
    m_continueAnyway->setEnabled(!m_finishing);
    if (why) {
        m_continueAnyway->setToolTip(why->reason);
        m_continueAnyway->setAccessibleDescription(why->reason);
    }
    const QString note = m_statusNote.value_or(QString());
    m_note->setText(note);
    m_note->setAccessibleDescription(note);
    // Shown only when a note is set; an empty note still shows an empty label.
    m_note->setVisible(m_statusNote.has_value());
}

void OnboardingView::redrawBrowsers()
{
    // The old rows are deleted outright, and each deleted widget leaves the layout with it.
    qDeleteAll(m_browserRows);
    m_browserRows.clear();
    for (const Browser &browser : std::as_const(m_detectedBrowsers)) {
        auto *row = new BrowserRow(browser, BrowserRow::Variant::Walkthrough, m_noBrowser->parentWidget());
        connect(row, &BrowserRow::installRequested, this,
                [this](const Browser &which) { BrowserInstall::install(which, *m_services.apps); });
        m_browserList->addWidget(row);
        m_browserRows.append(row);
    }
    m_noBrowser->setVisible(m_detectedBrowsers.isEmpty());
}

void OnboardingView::handlePermissionButton(PermissionKind kind)
{
    switch (kind) {
    case PermissionKind::Camera:
    case PermissionKind::Microphone:
        // Camera and microphone use the denied state their row was drawn with and their own
        // privacy anchor.
        handlePermissionButton(m_rows[static_cast<size_t>(kind)].deniedWhenDrawn,
                               Permissions::privacyAnchor(kind), [this, kind] { requestAccess(kind); });
        return;
    case PermissionKind::ScreenRecording:
        // Screen recording never opens settings from here: with no denied flag and no anchor, each
        // press asks again.
        handlePermissionButton(false, QString(), [this] { requestScreenAccess(); });
        return;
    }
}

void OnboardingView::handlePermissionButton(bool denied, const QString &anchor,
                                            const std::function<void()> &request)
{
    if (m_busy || m_finishing)
        return;
    // A denied row with no anchor falls through and asks instead.
    if (denied && !anchor.isEmpty()) {
        m_services.permissions->openPrivacySettings(anchor);
        // The settings path waits 2000 ms before reading again, longer than the 1500 ms after a
        // request.
        scheduleRefresh(RefreshAfterSettingsMs);
        return;
    }
    request();
    scheduleRefresh(RefreshAfterRequestMs);
}

void OnboardingView::scheduleRefresh(int delayMs)
{
    // The view is the timer's context, so a refresh never runs once the view has been destroyed.
    QTimer::singleShot(delayMs, this, &OnboardingView::refresh);
}

void OnboardingView::requestAccess(PermissionKind kind)
{
    // Busy first, so no second press can start a request while this one is under way.
    setBusy(true);
    // The row may have been drawn before the desktop last changed: what
    // holds now is read first. Neither step runs once this view is gone.
    m_services.permissions->refresh(this, [this, kind] {
        // Anything but NotDetermined ends here without a prompt, so an answer already given is
        // only shown.
        if (m_services.permissions->status(kind) != AuthorizationStatus::NotDetermined) {
            // Decided already (or forbidden by policy): never asked again.
            readPermissions();
            setBusy(false);
            return;
        }
        // The answer itself is not used: by the time it comes the service
        // has read what holds now.
        m_services.permissions->requestAccess(kind, this, [this](bool) {
            readPermissions();
            setBusy(false);
        });
    });
}

void OnboardingView::requestScreenAccess()
{
    // No busy state here: the request returns at once and the note reports what the status reads
    // right after it.
    m_services.permissions->requestScreenRecording();
    // Whatever the desktop does with it, the press says so at once.
    setStatusNote(Permissions::screenRecordingAskNote(m_services.permissions->screenRecordingStatus()));
    scheduleRefresh(RefreshAfterRequestMs);
}

void OnboardingView::setBusy(bool busy)
{
    m_busy = busy;
    // Emitted on every call, and redraw() then switches the buttons with the new value.
    Q_EMIT busyChanged();
    redraw();
}

void OnboardingView::setStatusNote(const std::optional<QString> &note)
{
    m_statusNote = note;
    Q_EMIT statusNoteChanged();
    redraw();
}

void OnboardingView::finishOnboarding(const std::optional<QString> &note)
{
    // A press while the note is still showing is ignored, so completion happens once.
    if (m_finishing)
        return;
    if (!note) {
        // Without a note, m_finishing is never set and the settings flag is written immediately.
        m_services.settings->setOnboardingCompleted(true);
        return;
    }
    // The note would vanish with the walkthrough at once; it stays on
    // screen for a moment, with every button off, before the window switches.
    m_finishing = true;
    setStatusNote(*note);
    QTimer::singleShot(NoteShownMs, this, [this] {
        // Cleared before the settings flag is written, so the view is no longer finishing once
        // completion is recorded.
        m_finishing = false;
        m_services.settings->setOnboardingCompleted(true);
    });
}

} // namespace Tavlo
