/*
 * Checks the probe's text output with no web engine involved: the shape of the script, the probe
 * page and its address, how statuses and values are spelled, the one-line navigation messages and
 * the whole reports. someMedia and fullResult supply fixed inputs, and each report row pairs a
 * script outcome with that same inventory. The expected report is the key lines followed by four
 * device lines. guardedResult checks how a wrapped script result is split into a value and an
 * optional error, which is the outcome type the reports read.
 */
#include "core/diagnostics/FeatureProbeReport.h"

#include <QTest>

using namespace Tavlo::Diagnostics;
namespace Probe = Tavlo::Diagnostics::FeatureProbe;

// Each data function feeds the slot of the same name without "_data", one run per row.
class TestFeatureProbeReport final : public QObject
{
    Q_OBJECT

private:
    // Two cameras and one microphone, with different authorizations, so the device lines show a
    // list joined by a bare comma ("Integrated Camera,USB Cam") and two distinct state words.
    static Probe::MediaInventory someMedia()
    {
        Probe::MediaInventory media;
        media.videoDevices = {QStringLiteral("Integrated Camera"), QStringLiteral("USB Cam")};
        media.audioDevices = {QStringLiteral("Built-in Mic")};
        // The inventory keeps authorization as a plain int, so the enum is cast here and
        // authorizationName turns it back into a word.
        media.cameraAuthorization = int(Probe::Authorization::Authorized);
        media.microphoneAuthorization = int(Probe::Authorization::Denied);
        return media;
    }

    // All six keys of the feature script. hasGetDisplayMedia is false so that a 0 appears among
    // the expected lines beside the 1s.
    static QVariantMap fullResult()
    {
        return {{QStringLiteral("hasMediaDevices"), true},
                {QStringLiteral("hasGetUserMedia"), true},
                {QStringLiteral("hasGetDisplayMedia"), false},
                {QStringLiteral("hasEnumerateDevices"), true},
                {QStringLiteral("userAgent"), QStringLiteral("UA/1")},
                {QStringLiteral("secureContext"), true}};
    }

private slots:
    // Only the line count, the opening and closing lines, and two lines inside are pinned. Other
    // lines may change as long as the script stays at eleven lines.
    void featureScriptIsTheElevenLines()
    {
        const QStringList lines = Probe::featureScript().split(u'\n');
        QCOMPARE(lines.size(), 11);
        QCOMPARE(lines.first(), QStringLiteral("(() => {"));
        QCOMPARE(lines.at(1), QStringLiteral("  const md = navigator.mediaDevices || {};"));
        QCOMPARE(lines.at(8), QStringLiteral("    secureContext: window.isSecureContext"));
        QCOMPARE(lines.last(), QStringLiteral("})()"));
    }

    // A host under ".invalid" never resolves, so the page exists only through setHtml with this
    // base URL. The https scheme gives the page a secure context.
    void probePageIsSecureAndNeverResolves()
    {
        const QUrl base = Probe::baseUrl();
        QCOMPARE(base.scheme(), QStringLiteral("https"));
        QVERIFY(base.host().endsWith(QStringLiteral(".invalid")));
        QCOMPARE(base.path(), QStringLiteral("/"));
        QCOMPARE(Probe::pageHtml(),
                 QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><title>probe</title>"
                                "</head><body>probe</body></html>"));
    }

    // Statuses 0 to 3 have names. Anything outside that range, above or below, reads "unknown".
    void authorizationName_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("name");
        QTest::newRow("0") << 0 << "notDetermined";
        QTest::newRow("1") << 1 << "restricted";
        QTest::newRow("2") << 2 << "denied";
        QTest::newRow("3") << 3 << "authorized";
        QTest::newRow("4") << 4 << "unknown";
        QTest::newRow("negative") << -1 << "unknown";
    }
    void authorizationName()
    {
        QFETCH(int, status);
        QFETCH(QString, name);
        QCOMPARE(Probe::authorizationName(status), name);
    }

    // Booleans print as 1 or 0. A double with no fractional part prints without a decimal point
    // (3.0 gives "3"). A null variant and an invalid variant both print "null".
    void valueText_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("true") << QVariant(true) << "1";
        QTest::newRow("false") << QVariant(false) << "0";
        QTest::newRow("string") << QVariant(QStringLiteral("Mozilla/5.0 (X)")) << "Mozilla/5.0 (X)";
        QTest::newRow("empty string") << QVariant(QString()) << "";
        QTest::newRow("whole number") << QVariant(3.0) << "3";
        QTest::newRow("fraction") << QVariant(0.1) << "0.1";
        QTest::newRow("integer") << QVariant(42) << "42";
        QTest::newRow("null") << QVariant::fromValue(nullptr) << "null";
        QTest::newRow("nothing") << QVariant() << "null";
    }
    void valueText()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QCOMPARE(Probe::valueText(value), text);
    }

    // Each row builds its line with a Probe helper at table time, and the slot only compares the
    // two strings. An empty QUrl is written "nil".
    void navigationLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("expected");
        const QUrl url(QStringLiteral("https://tavlo-probe.invalid/"));
        QTest::newRow("loading") << Probe::loadingLine() << "PROBE_LOADING";
        QTest::newRow("start") << Probe::startLine(url) << "PROBE_START url=https://tavlo-probe.invalid/";
        QTest::newRow("start without url") << Probe::startLine(QUrl()) << "PROBE_START url=nil";
        QTest::newRow("fail") << Probe::failLine(QStringLiteral("Host not found"))
                              << "PROBE_FAIL Host not found";
        QTest::newRow("finish") << Probe::finishLine(url) << "PROBE_FINISH url=https://tavlo-probe.invalid/";
        QTest::newRow("poll loading")
            << Probe::pollLine(url, true) << "PROBE_POLL url=https://tavlo-probe.invalid/ loading=true";
        QTest::newRow("poll idle, no url")
            << Probe::pollLine(QUrl(), false) << "PROBE_POLL url=nil loading=false";
        QTest::newRow("timeout")
            << Probe::timeoutLine(url, false, QStringLiteral("probe"))
            << "SELFTEST_TIMEOUT url=https://tavlo-probe.invalid/ loading=false title=probe";
        // An empty title still leaves "title=" at the end, so the keys stay in a fixed order.
        QTest::newRow("timeout without title")
            << Probe::timeoutLine(QUrl(), true, QString()) << "SELFTEST_TIMEOUT url=nil loading=true title=";
        // The URL is written fully encoded: the space becomes %20 and "ä" becomes its UTF-8 bytes,
        // %C3%A4.
        QTest::newRow("url is written encoded")
            << Probe::startLine(QUrl(QStringLiteral("https://h.invalid/a b?q=ä")))
            << "PROBE_START url=https://h.invalid/a%20b?q=%C3%A4";
    }
    void navigationLines()
    {
        QFETCH(QString, line);
        QFETCH(QString, expected);
        QCOMPARE(line, expected);
    }

    // Poll and finish reports differ in three ways. The order of the last two keys changes. An
    // error gets "PROBE_JS_ERROR=" in a poll but "JS_ERROR: " in a finish. In both, a value that
    // is not a map gives no key lines at all.
    void reports_data()
    {
        QTest::addColumn<bool>("poll");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("keyLines");

        const QStringList devices = {};
        QTest::newRow("finish, full result")
            << false << QVariant(fullResult()) << QString()
            << QStringList{"hasMediaDevices=1",     "hasGetUserMedia=1", "hasGetDisplayMedia=0",
                           "hasEnumerateDevices=1", "userAgent=UA/1",    "secureContext=1"};
        QTest::newRow("poll puts the user agent last")
            << true << QVariant(fullResult()) << QString()
            << QStringList{"hasMediaDevices=1",     "hasGetUserMedia=1", "hasGetDisplayMedia=0",
                           "hasEnumerateDevices=1", "secureContext=1",   "userAgent=UA/1"};

        // The two removed keys still keep their places in the report, each with the value
        // "missing".
        QVariantMap partial = fullResult();
        partial.remove(QStringLiteral("hasGetDisplayMedia"));
        partial.remove(QStringLiteral("userAgent"));
        QTest::newRow("finish, absent keys are missing")
            << false << QVariant(partial) << QString()
            << QStringList{"hasMediaDevices=1",     "hasGetUserMedia=1", "hasGetDisplayMedia=missing",
                           "hasEnumerateDevices=1", "userAgent=missing", "secureContext=1"};
        // A string result is not an object, so only the device lines remain.
        QTest::newRow("finish, not an object")
            << false << QVariant(QStringLiteral("nope")) << QString() << QStringList{};
        QTest::newRow("finish, nothing") << false << QVariant() << QString() << QStringList{};
        QTest::newRow("finish, error") << false << QVariant() << QString("JavaScript exception: boom")
                                       << QStringList{"JS_ERROR: JavaScript exception: boom"};
        QTest::newRow("poll, error") << true << QVariant() << QString("JavaScript exception: boom")
                                     << QStringList{"PROBE_JS_ERROR=JavaScript exception: boom"};
    }
    void reports()
    {
        QFETCH(bool, poll);
        QFETCH(QVariant, value);
        QFETCH(QString, error);
        QFETCH(QStringList, keyLines);

        // The error is set only for a non-empty column, so an empty column leaves it as nullopt
        // rather than an empty string.
        Probe::ScriptOutcome outcome;
        outcome.value = value;
        if (!error.isEmpty())
            outcome.error = error;
        const QStringList report =
            poll ? Probe::pollReport(outcome, someMedia()) : Probe::finishReport(outcome, someMedia());

        // The device and permission lines always close the report.
        const QStringList deviceLines = {"AV_VIDEO_DEVICES=Integrated Camera,USB Cam",
                                         "AV_AUDIO_DEVICES=Built-in Mic", "CAMERA_AUTH=authorized",
                                         "MIC_AUTH=denied"};
        // Every row, including the error rows, ends in the same four device lines.
        QCOMPARE(report, keyLines + deviceLines);
    }

    // A default inventory has empty lists, which leave nothing after "=". Its authorizations are
    // 0, which reads notDetermined.
    void noDevicesLeaveTheListsEmpty()
    {
        const QStringList lines = Probe::deviceLines(Probe::MediaInventory{});
        QCOMPARE(lines, (QStringList{"AV_VIDEO_DEVICES=", "AV_AUDIO_DEVICES=", "CAMERA_AUTH=notDetermined",
                                     "MIC_AUTH=notDetermined"}));
    }

    // A map with "value" yields that value. An empty map stands for undefined and yields an
    // invalid value with no error. An "error" entry gets the "JavaScript exception: " prefix. A
    // result that is not a map at all means the script never ran.
    void guardedResult_data()
    {
        QTest::addColumn<QVariant>("result");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("error");
        QTest::newRow("value") << QVariant(QVariantMap{{QStringLiteral("value"), 7}}) << QVariant(7)
                               << QString();
        QTest::newRow("undefined value") << QVariant(QVariantMap{}) << QVariant() << QString();
        QTest::newRow("exception") << QVariant(QVariantMap{{QStringLiteral("error"), QStringLiteral("boom")}})
                                   << QVariant() << "JavaScript exception: boom";
        QTest::newRow("no result at all") << QVariant() << QVariant() << "the script could not be evaluated";
    }
    void guardedResult()
    {
        QFETCH(QVariant, result);
        QFETCH(QVariant, value);
        QFETCH(QString, error);
        const auto outcome = Probe::ScriptOutcome::fromGuardedResult(result);
        QCOMPARE(outcome.value, value);
        // value_or turns "no error" into an empty string, so an empty column means no error.
        QCOMPARE(outcome.error.value_or(QString()), error);
    }
};

QTEST_GUILESS_MAIN(TestFeatureProbeReport)
#include "tst_feature_probe_report.moc"
