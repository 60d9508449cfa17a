/*
 * Builds the JavaScript snippets Tavlo runs in the meeting pages and reads their results. Each
 * snippet is an expression whose value is a short string saying what happened, such as "applied"
 * or "absent". Fixed scripts are built once into function-local statics; text from Tavlo is
 * spliced in through jsString, so it arrives as a quoted literal. parseCallControlsState turns the
 * state script's string into a CallMediaState.
 */
#include "core/web/PageScripts.h"

#include "core/app/AppInfo.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

namespace Tavlo::Web::PageScripts {

namespace {

// A JavaScript string literal for the text (JSON quoting is valid JS).
QString jsString(const QString &text)
{
    // The text is wrapped in a one-element JSON array and the brackets stripped: a"b gives
    // ["a\"b"], then "a\"b".
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

// Clicks the first element with the label; the script's value says what
// happened.
QString clickByLabelScript(const char *label, const char *clicked, const char *absent)
{
    // The label goes raw into a double-quoted attribute selector, so it must hold no double quote;
    // the two results are quoted.
    return QStringLiteral("(function () {"
                          " var e = document.querySelector('[aria-label=\"%1\"]');"
                          " if (e) { e.click(); return %2; }"
                          " return %3;"
                          " })()")
        .arg(QLatin1String(label), jsString(QLatin1String(clicked)), jsString(QLatin1String(absent)));
}

} // namespace

const QString &darkStyleText()
{
    // The page is inverted and hue-rotated; media get the same filter again, which undoes the
    // first for them, so pictures and video keep their colours.
    static const QString text =
        QStringLiteral("html { filter: invert(1) hue-rotate(180deg); background: #f0f0f0 !important; }\n"
                       "img, video, canvas, svg, [style*=\"background-image\"] { filter: invert(1) "
                       "hue-rotate(180deg); }");
    return text;
}

// Gives 'skip-host' off the meeting and calendar hosts and their subdomains, 'already' when the
// style element exists, so running it twice adds one element, and 'no-body' before the document
// has any element.
const QString &darkModeInjectScript()
{
    // The host test runs in the page too: the page may have moved on since
    // the view's URL was read.
    static const QString script =
        QStringLiteral("(function () {"
                       " var h = location.hostname;"
                       " var meet = %1, cal = %2;"
                       " if (!(h === meet || h.endsWith('.' + meet) || h === cal || h.endsWith('.' + cal)))"
                       " return 'skip-host';"
                       " if (document.getElementById(%3)) return 'already';"
                       " var target = document.body || document.documentElement;"
                       " if (!target) return 'no-body';"
                       " var style = document.createElement('style');"
                       " style.id = %3;"
                       " style.textContent = %4;"
                       " target.insertBefore(style, target.firstChild);"
                       " return 'applied';"
                       " })()")
            .arg(jsString(QLatin1String(AppInfo::MeetHost)), jsString(QLatin1String(AppInfo::CalendarHost)),
                 jsString(QLatin1String(DarkStyleElementId)), jsString(darkStyleText()));
    return script;
}

const QString &darkModeRemoveScript()
{
    // Removes the element the inject script adds, found by the same id.
    static const QString script = QStringLiteral("(function () {"
                                                 " var e = document.getElementById(%1);"
                                                 " if (e) { e.remove(); return 'removed'; }"
                                                 " return 'absent';"
                                                 " })()")
                                      .arg(jsString(QLatin1String(DarkStyleElementId)));
    return script;
}

// The first heading whose text mentions desktop notifications, in any case, is the root; a button
// whose text or label says not now, no thanks or dismiss is clicked. The result is 'absent',
// 'dismissed' or 'present-no-button'.
const QString &bannerDismissScript()
{
    // The heading and five of its ancestors are searched: Meet nests the
    // banner's buttons a few levels away from its heading.
    static const QString script = QStringLiteral(
        "(function () {"
        " var headings = document.querySelectorAll('h1,h2,h3,[role=\"heading\"],[role=\"alert\"]');"
        " var root = null;"
        " for (var i = 0; i < headings.length; i++) {"
        " if (/desktop notifications/i.test(headings[i].textContent || '')) { root = headings[i]; break; }"
        " }"
        " if (!root) return 'absent';"
        " for (var level = 0; level < 6 && root; level++) {"
        " var buttons = root.querySelectorAll('button');"
        " for (var j = 0; j < buttons.length; j++) {"
        " var b = buttons[j];"
        " var label = (b.textContent || '') + ' ' + (b.getAttribute('aria-label') || '');"
        " if (/not now|no thanks|dismiss/i.test(label)) { b.click(); return 'dismissed'; }"
        " }"
        " root = root.parentElement;"
        " }"
        " return 'present-no-button';"
        " })()");
    return script;
}

// State lives on window.__tavloBannerWatch, so calls in one document share one observer: turning
// on twice keeps a single observer, turning off disconnects it. dismiss wraps the dismissal
// expression, so each call searches the page afresh.
QString bannerWatchScript(bool on)
{
    // Runs in Tavlo's own script world, so the watcher's state is out of the
    // page's reach. Bursts of changes (Meet redraws often) are coalesced into
    // one dismissal a second later.
    static const QString body =
        QStringLiteral("(function (on) {"
                       " var w = window.__tavloBannerWatch || (window.__tavloBannerWatch = {});"
                       " var dismiss = function () { return %1; };"
                       " if (!on) { if (w.observer) { w.observer.disconnect(); w.observer = null; }"
                       " return 'off'; }"
                       " if (!w.observer && document.documentElement) {"
                       " w.observer = new MutationObserver(function () {"
                       " if (w.pending) return;"
                       " w.pending = true;"
                       " setTimeout(function () { w.pending = false; if (w.observer) dismiss(); }, 1000);"
                       " });"
                       " w.observer.observe(document.documentElement, {childList: true, subtree: true});"
                       " }"
                       " return dismiss();"
                       " })")
            .arg(bannerDismissScript());
    // The body is a function expression called here with the flag; it evaluates to 'off' or to the
    // first dismissal's result. While a timer runs further changes are ignored, and a timer firing
    // after the watch is off does nothing.
    return body + (on ? QStringLiteral("(true)") : QStringLiteral("(false)"));
}

const QString &inCallProbeScript()
{
    // Evaluates to InCallResult while a Leave call button exists, otherwise to an empty string.
    static const QString script =
        QStringLiteral(
            "(function () { return document.querySelector('[aria-label=\"Leave call\"]') ? %1 : ''; })()")
            .arg(jsString(QLatin1String(InCallResult)));
    return script;
}

const QString &muteScript()
{
    // Matches the whole label, unlike the state script's prefix match, and clicks at most once.
    static const QString script =
        clickByLabelScript("Turn off microphone", "muted", "already-muted-or-absent");
    return script;
}

const QString &cameraOffScript()
{
    static const QString script =
        clickByLabelScript("Turn off camera", "camera-off", "already-off-or-absent");
    return script;
}

const QString &callControlsStateScript()
{
    // Meet may add the key to the label ("Turn off microphone (ctrl + d)"),
    // so the labels are matched by their start.
    static const QString script =
        QStringLiteral("(function () {"
                       " function state(what) {"
                       " if (document.querySelector('[aria-label^=\"Turn off ' + what + '\"]')) return 'on';"
                       " if (document.querySelector('[aria-label^=\"Turn on ' + what + '\"]')) return 'off';"
                       " return 'unknown';"
                       " }"
                       " return 'microphone=' + state('microphone') + ' camera=' + state('camera');"
                       " })()");
    // Evaluates to, for example, "microphone=on camera=unknown", the form parseCallControlsState
    // reads.
    return script;
}

const QString &leaveCallScript()
{
    static const QString script = clickByLabelScript("Leave call", "left", "absent");
    return script;
}

std::optional<CallMediaState> parseCallControlsState(const QVariant &result)
{
    if (result.typeId() != QMetaType::QString)
        return std::nullopt;
    // Exactly two space-separated parts, microphone first and camera second; any other order or
    // count rejects the whole result.
    const QStringList parts = result.toString().split(u' ');
    if (parts.size() != 2)
        return std::nullopt;
    // Each part must be its name, '=' and on, off or unknown; unknown leaves the optional empty.
    // "microphone=off camera=unknown" gives microphoneOn false and cameraOn empty.
    const auto read = [](const QString &part, QLatin1StringView name, std::optional<bool> *into) {
        if (!part.startsWith(QString(name) + u'='))
            return false;
        const QStringView value = QStringView(part).mid(name.size() + 1);
        if (value == u"on")
            *into = true;
        else if (value == u"off")
            *into = false;
        else if (value != u"unknown")
            return false;
        return true;
    };
    CallMediaState state;
    if (!read(parts.at(0), QLatin1StringView("microphone"), &state.microphoneOn) ||
        !read(parts.at(1), QLatin1StringView("camera"), &state.cameraOn))
        return std::nullopt;
    return state;
}

QString joinPrefsScript(bool mute, bool cameraOff)
{
    QStringList parts;
    if (mute)
        parts << muteScript();
    if (cameraOff)
        parts << cameraOffScript();
    // With neither preference the script is the literal '', which evaluates to an empty string.
    if (parts.isEmpty())
        return QStringLiteral("''");
    // The joined statements evaluate to the last one's value, so with both preferences the
    // reported result is the camera click's.
    return parts.join(QStringLiteral("; "));
}

} // namespace Tavlo::Web::PageScripts
