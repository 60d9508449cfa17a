// From `tavlo --toggle-microphone` (what a desktop's key binding runs) to the
// change in the meeting page, with Tavlo running: the meeting view with the
// call monitor, the single-instance socket and the call controls as the
// application wires them, on a local stand-in of a Meet call in the real
// web engine. Each round starts the real tavlo binary as the second launch.
// Prints each round, then the medians and the worst round.
#include "callcontrols/MeetCallStandIn.h"

#include "core/app/AppInfo.h"
#include "core/app/KeyValueStore.h"
#include "core/app/MeetRouter.h"
#include "core/app/SettingsStore.h"
#include "core/app/SingleInstance.h"
#include "gui/app/CallControls.h"
#include "gui/app/CallStateManager.h"
#include "gui/platform/PowerInhibitor.h"
#include "gui/web/MeetWebView.h"
#include "support/LocalWebServer.h"
#include "support/TempUserDirs.h"
#include "support/WebEngineTest.h"

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace Tavlo;
using namespace Qt::StringLiterals;

namespace {

// Answers each inhibit request at once with 0 and releases nothing, so the call state can switch
// between in-call and idle without any effect outside this process.
class NoInhibitor final : public PowerInhibitor
{
public:
    void inhibit(const QString &, Done done) override { done(0); }
    void release(quint32) override {}
};

// Reads system_clock and not a steady clock: these values are subtracted from the page's
// performance.timeOrigin + performance.now(), which is also counted from the epoch.
double nowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

// Takes the list by value, so sorting leaves the caller's list alone. An empty list gives 0, an
// odd count the middle value, an even count the mean of the two middle ones: {4, 1, 3, 2} sorts to
// {1, 2, 3, 4} and gives 2.5.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n == 0 ? 0 : (n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2);
}

// Makes runJavaScript synchronous by spinning the event loop until the callback has stored the
// value; the run stops with a fatal error if the page gives no answer within 10 seconds.
QVariant evaluate(QWebEnginePage &page, const QString &script)
{
    QVariant result;
    bool done = false;
    page.runJavaScript(script, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 10000))
        qFatal("the page did not answer");
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    // The sandbox setting and the shared OpenGL contexts attribute are both set before the
    // QApplication is made.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    Tavlo::Test::TempUserDirs dirs;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    int rounds = 20;
    // --runs N replaces the default of 20 rounds; index 0 is the program itself, so only a later
    // argument counts.
    if (const qsizetype at = QCoreApplication::arguments().indexOf(u"--runs"_s); at > 0)
        rounds = QCoreApplication::arguments().value(at + 1).toInt();

    Tavlo::Test::LocalWebServer sites;
    QString error;
    if (!sites.listenHttps(&error))
        qFatal("cannot start the stand-in: %s", qPrintable(error));
    const QString meetHost = QString::fromLatin1(AppInfo::MeetHost);
    sites.setPage(meetHost, u"/"_s, "<!doctype html><title>Meet home</title>");
    sites.setPage(meetHost, u"/abc-defg-hij"_s, Tavlo::Test::meetCallStandIn(true));
    Tavlo::Test::routeHostsToSites(sites, {meetHost});

    QTemporaryDir folder;
    KeyValueStore store(folder.filePath(u"settings.json"_s));
    SettingsStore settings(store);
    MeetRouter router(store);
    NoInhibitor inhibitor;
    CallStateManager callState(inhibitor, settings);
    CallControls controls(callState);
    // The view gets the same router, settings, call state and controls that the single-instance
    // handler below acts on, so a command performed there reaches the page shown here.
    MeetWebViewCoordinator::Services services;
    services.router = &router;
    services.settings = &settings;
    services.callState = &callState;
    services.callControls = &controls;
    MeetWebView view(services);
    view.resize(1000, 700);
    view.show();
    SingleInstance instance;
    if (!instance.listen())
        qFatal("cannot listen on the single-instance socket");
    // When the command reached Tavlo: what came before is the second
    // launch's own start.
    double arrivedAt = 0;
    // The arrival time is taken before perform runs, so the last column covers Tavlo's own
    // handling and the page's reaction, and none of the second launch's start.
    instance.setCallCommandHandler([&controls, &arrivedAt](CallCommand command) {
        arrivedAt = nowMs();
        return controls.perform(command);
    });

    router.join(QUrl(u"https://"_s + meetHost + u"/abc-defg-hij"_s));
    // Each round flips the microphone, so the first round needs a known starting state: in a call
    // with the microphone on, within 60 seconds.
    if (!QTest::qWaitFor([&] { return controls.inCall() && controls.mediaState().microphoneOn; }, 60000))
        qFatal("the stand-in call did not start");
    QWebEnginePage &page = *view.coordinator();
    // The page notes when its microphone control changes, on the same clock.
    evaluate(page, u"(function () { var m = document.getElementById('mic');"
                   " new MutationObserver(function () { window.changedAt = performance.timeOrigin + "
                   "performance.now(); }).observe(m, {attributes: true}); return 1; })()"_s);

    std::printf("round  command->page ms  command->Tavlo shows ms  second launch ms  arrival->page ms\n");
    QList<double> toPage, toShown, launch, inTavlo;
    for (int round = 1; round <= rounds; ++round) {
        // The state this round's toggle should flip; microphoneOn holds a value here, since the
        // wait above required it to be on.
        const bool before = *controls.mediaState().microphoneOn;
        QProcess second;
        const double start = nowMs();
        second.start(QStringLiteral(TAVLO_BINARY), {u"--toggle-microphone"_s});
        double shownAt = 0;
        double exitedAt = 0;
        // Polls until both the second launch has exited and Tavlo shows the flipped microphone, in
        // whichever order they happen; each time is taken at the first poll that sees it.
        const bool finished = QTest::qWaitFor(
            [&] {
                if (!exitedAt && second.state() == QProcess::NotRunning)
                    exitedAt = nowMs();
                if (!shownAt && controls.mediaState().microphoneOn == std::optional(!before))
                    shownAt = nowMs();
                return shownAt && exitedAt;
            },
            30000);
        // A changedAt below start means the page recorded no change during this round, and 0 means
        // it never recorded one.
        const double changedAt = evaluate(page, u"window.changedAt || 0"_s).toDouble();
        if (!finished || second.exitCode() != 0 || changedAt < start)
            qFatal("round %d did not complete (exit %d)", round, second.exitCode());
        // The first three columns are counted from the second launch's start; the fourth from the
        // command's arrival in Tavlo to the page's change.
        toPage << changedAt - start;
        toShown << shownAt - start;
        launch << exitedAt - start;
        inTavlo << changedAt - arrivedAt;
        std::printf("%5d  %16.1f  %23.1f  %16.1f  %16.1f\n", round, toPage.last(), toShown.last(),
                    launch.last(), inTavlo.last());
        std::fflush(stdout);
    }
    const auto worst = [](const QList<double> &values) {
        return *std::max_element(values.cbegin(), values.cend());
    };
    // For each column, the median over all rounds and then the slowest round.
    std::printf("median %15.1f  %23.1f  %16.1f  %16.1f\n", median(toPage), median(toShown), median(launch),
                median(inTavlo));
    std::printf("worst  %15.1f  %23.1f  %16.1f  %16.1f\n", worst(toPage), worst(toShown), worst(launch),
                worst(inTavlo));
    return 0;
}
