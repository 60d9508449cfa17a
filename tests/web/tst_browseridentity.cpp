// The browser identity worked out from an engine version, without an engine:
// the brand lists match what Chromium of that version sends, and the
// language list follows the desktop's.
#include "core/web/BrowserIdentity.h"

#include <QTest>

using namespace Tavlo::Web;

// Checks the identity built from an engine version and an architecture string, the Accept-Language
// list, and the accounts-host test.
class TestBrowserIdentity : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fromEngine_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("userAgent");
        QTest::addColumn<QString>("brands");
        QTest::addColumn<QString>("fullVersionList");
        // Debian 12's, 13's and testing's engines; the grease brand's name,
        // version and place change with the major version as in Chromium.
        QTest::newRow("Qt 6.4") << "102.0.5005.177"
                                << "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
                                   "Chrome/102.0.0.0 Safari/537.36"
                                << "\"Not-A.Brand\";v=\"8\", \"Chromium\";v=\"102\""
                                << "\"Not-A.Brand\";v=\"8.0.0.0\", \"Chromium\";v=\"102.0.5005.177\"";
        QTest::newRow("Qt 6.8") << "122.0.6261.171"
                                << "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
                                   "Chrome/122.0.0.0 Safari/537.36"
                                << "\"Not(A:Brand\";v=\"24\", \"Chromium\";v=\"122\""
                                << "\"Not(A:Brand\";v=\"24.0.0.0\", \"Chromium\";v=\"122.0.6261.171\"";
        QTest::newRow("Qt 6.11") << "140.0.7339.225"
                                 << "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
                                    "Chrome/140.0.0.0 Safari/537.36"
                                 << "\"Not=A?Brand\";v=\"24\", \"Chromium\";v=\"140\""
                                 << "\"Not=A?Brand\";v=\"24.0.0.0\", \"Chromium\";v=\"140.0.7339.225\"";
        // In this row, with major 131, the expected lists put Chromium first. The other rows, with
        // majors 102, 122 and 140, put the grease brand first.
        QTest::newRow("odd major")
            << "131.0.6778.1"
            << "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
               "Chrome/131.0.0.0 Safari/537.36"
            << "\"Chromium\";v=\"131\", \"Not_A Brand\";v=\"24\""
            << "\"Chromium\";v=\"131.0.6778.1\", \"Not_A Brand\";v=\"24.0.0.0\"";
    }

    void fromEngine()
    {
        QFETCH(QString, engine);
        QFETCH(QString, userAgent);
        QFETCH(QString, brands);
        QFETCH(QString, fullVersionList);
        // "x86_64" must become architecture "x86" with bitness "64".
        const BrowserIdentity identity = BrowserIdentity::fromEngine(engine, QStringLiteral("x86_64"));
        QCOMPARE(identity.userAgent, userAgent);
        // brandHeader joins entries as "name";v="version", separated by ", ". The short list uses
        // only major versions, while the full list uses complete ones.
        QCOMPARE(BrowserIdentity::brandHeader(identity.brands), brands);
        QCOMPARE(BrowserIdentity::brandHeader(identity.fullVersionList), fullVersionList);
        // fullVersion is the engine string unchanged, while the user agent reduces it to
        // major.0.0.0.
        QCOMPARE(identity.fullVersion, engine);
        // Chrome on Linux: no system version, not mobile.
        QCOMPARE(identity.platform, QStringLiteral("Linux"));
        QVERIFY(identity.platformVersion.isEmpty());
        QCOMPARE(identity.mobileHeader(), QStringLiteral("?0"));
        QCOMPARE(identity.architecture, QStringLiteral("x86"));
        QCOMPARE(identity.bitness, QStringLiteral("64"));
    }

    // "arm64" becomes architecture "arm" with bitness "64".
    void architecture()
    {
        const BrowserIdentity arm =
            BrowserIdentity::fromEngine(QStringLiteral("122.0.1.2"), QStringLiteral("arm64"));
        QCOMPARE(arm.architecture, QStringLiteral("arm"));
        QCOMPARE(arm.bitness, QStringLiteral("64"));
        // The header keeps Chromium's one fixed Linux text.
        QVERIFY(arm.userAgent.contains(QStringLiteral("(X11; Linux x86_64)")));
    }

    // The rows show the rules. Each tag is followed by its base language unless that base appears
    // elsewhere in the list. "_" becomes "-". Tags with a script are dropped. "C" or an empty list
    // yields only en-US and en. en-US and en are appended when missing and never repeated.
    void acceptLanguages_data()
    {
        QTest::addColumn<QStringList>("ui");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("German") << QStringList{"de-DE"} << QStringList{"de-DE", "de", "en-US", "en"};
        QTest::newRow("base listed later")
            << QStringList{"de-AT", "de-DE", "de"} << QStringList{"de-AT", "de-DE", "de", "en-US", "en"};
        QTest::newRow("English") << QStringList{"en-GB", "en"} << QStringList{"en-GB", "en", "en-US"};
        QTest::newRow("US English") << QStringList{"en-US", "en"} << QStringList{"en-US", "en"};
        QTest::newRow("with scripts, as Qt lists them")
            << QStringList{"de-DE", "de-Latn-DE", "de"} << QStringList{"de-DE", "de", "en-US", "en"};
        QTest::newRow("underscore") << QStringList{"pt_BR"} << QStringList{"pt-BR", "pt", "en-US", "en"};
        QTest::newRow("C locale") << QStringList{"C"} << QStringList{"en-US", "en"};
        QTest::newRow("nothing") << QStringList{} << QStringList{"en-US", "en"};
    }

    void acceptLanguages()
    {
        QFETCH(QStringList, ui);
        QFETCH(QStringList, expected);
        QCOMPARE(Tavlo::Web::acceptLanguages(ui), expected);
    }

    // The host comparison ignores case and must match the whole host, so a longer name that merely
    // starts with accounts.google.com is rejected.
    void accountsHost()
    {
        QVERIFY(isGoogleAccountsHost(QStringLiteral("accounts.google.com")));
        QVERIFY(isGoogleAccountsHost(QStringLiteral("Accounts.Google.com")));
        QVERIFY(!isGoogleAccountsHost(QStringLiteral("meet.google.com")));
        QVERIFY(!isGoogleAccountsHost(QStringLiteral("accounts.google.com.evil.example")));
    }
};

QTEST_GUILESS_MAIN(TestBrowserIdentity)
#include "tst_browseridentity.moc"
