/*
 * Runs the guarded probe script in a real web engine page that holds the probe page at its base
 * URL. Each outcome is then checked through fromGuardedResult and valueText. initTestCase must
 * finish loading the page before any row runs, and every row shares that one page. main builds a
 * QApplication itself, because the web engine needs one.
 */
#include "core/diagnostics/FeatureProbeReport.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

namespace Probe = Tavlo::Diagnostics::FeatureProbe;

// The guard around the probe's script, in the real web engine: the engine
// itself reports nothing for a script that throws.
class TestFeatureProbeScript final : public QObject
{
    Q_OBJECT

private:
    // Both are created in initTestCase and deleted in cleanupTestCase.
    QWebEngineProfile *m_profile = nullptr;
    QWebEnginePage *m_page = nullptr;

    // runJavaScript answers through a callback. qWaitFor runs the event loop until the callback
    // stores a result, for at most 10 s. If no answer comes, the error "no answer" matches no row,
    // so the test fails.
    Probe::ScriptOutcome evaluate(const QString &script)
    {
        std::optional<QVariant> result;
        m_page->runJavaScript(Probe::guardedScript(script),
                              [&result](const QVariant &value) { result = value; });
        if (!QTest::qWaitFor([&result] { return result.has_value(); }, 10000))
            return {QVariant(), QStringLiteral("no answer")};
        return Probe::ScriptOutcome::fromGuardedResult(*result);
    }

private slots:
    void initTestCase()
    {
        m_profile = new QWebEngineProfile(this);
        m_page = new QWebEnginePage(m_profile, this);
        QSignalSpy loaded(m_page, &QWebEnginePage::loadFinished);
        m_page->setHtml(Probe::pageHtml(), Probe::baseUrl());
        QVERIFY(loaded.wait(20000));
    }

    void cleanupTestCase()
    {
        // The page goes first, since it was made on this profile.
        delete m_page;
        delete m_profile;
    }

    void outcomes_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("valueText");
        QTest::addColumn<QString>("error");
        QTest::newRow("boolean") << "1 === 1"
                                 << "1" << QString();
        QTest::newRow("string") << "'a' + 'b'"
                                << "ab" << QString();
        QTest::newRow("whole number") << "6 * 7"
                                      << "42" << QString();
        // A script ending in a line comment must still give its value once wrapped by the guard.
        QTest::newRow("trailing comment") << "5 // the answer"
                                          << "5" << QString();
        QTest::newRow("undefined") << "undefined"
                                   << "null" << QString();
        QTest::newRow("error thrown") << "(() => { throw new Error('boom'); })()"
                                      << "null"
                                      << "JavaScript exception: boom";
        QTest::newRow("string thrown") << "(() => { throw 'plain'; })()"
                                       << "null"
                                       << "JavaScript exception: plain";
        // "({" cannot be parsed, so no result comes back. This is the same case as the report
        // test's "no result at all".
        QTest::newRow("syntax error") << "({"
                                      << "null"
                                      << "the script could not be evaluated";
    }
    void outcomes()
    {
        QFETCH(QString, script);
        QFETCH(QString, valueText);
        QFETCH(QString, error);
        const Probe::ScriptOutcome outcome = evaluate(script);
        QCOMPARE(outcome.error.value_or(QString()), error);
        QCOMPARE(Probe::valueText(outcome.value), valueText);
    }

    // The keys come back as real booleans and print as 1. secureContext is 1 because the base URL
    // is https.
    void featureScriptKeysArriveAsBooleans()
    {
        const Probe::ScriptOutcome outcome = evaluate(Probe::featureScript());
        QVERIFY(!outcome.error);
        const QStringList report = Probe::finishReport(outcome, {});
        QCOMPARE(report.at(0), QStringLiteral("hasMediaDevices=1"));
        QCOMPARE(report.at(5), QStringLiteral("secureContext=1"));
    }
};

// With no display server, the offscreen platform is chosen before QApplication exists. Qt
// WebEngine needs AA_ShareOpenGLContexts set before the application object is made.
int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestFeatureProbeScript test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_feature_probe_script.moc"
