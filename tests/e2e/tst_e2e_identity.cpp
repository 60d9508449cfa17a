// What the real program tells Google's sites about itself. A probe page
// served as meet.google.com, and then as accounts.google.com, reads every
// surface of the browser identity (navigator.userAgent and
// navigator.userAgentData, its high-entropy values, navigator.languages) and
// sends them back; the local stand-in records the headers of the page's
// request and of that report (User-Agent, the Sec-CH-UA family asked for
// with Accept-CH, Accept-Language). All must name one browser and version.
#include "TavloProcess.h"

#include "core/app/AppInfo.h"
#include "support/HttpServerCompat.h"
#include "support/LocalWebServer.h"

#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace Tavlo::Test;

namespace {

const QString MeetHost = QString::fromLatin1(Tavlo::AppInfo::MeetHost);
const QString AccountsHost = QString::fromLatin1(Tavlo::AppInfo::AccountsHost);
constexpr char ProbePath[] = "/ide-ntit-ypr";
constexpr char FirefoxUserAgent[] = "Mozilla/5.0 (X11; Linux x86_64; rv:140.0) Gecko/20100101 Firefox/140.0";

// The probe: reports what the page sees, then goes on to `next` if given.
QByteArray probePage(const QString &next)
{
    return "<!doctype html><html><head><title>Probe</title></head><body><script>\n"
           "(async function () {\n"
           "  var report = {userAgent: navigator.userAgent, languages: navigator.languages, uaData: null,\n"
           "                pictureInPicture: 'documentPictureInPicture' in window || "
           "!!document.pictureInPictureEnabled ||\n"
           "                                  'requestPictureInPicture' in HTMLVideoElement.prototype};\n"
           "  try {\n"
           "    var d = navigator.userAgentData;\n"
           "    if (d) {\n"
           "      var high = await d.getHighEntropyValues(['fullVersionList', 'uaFullVersion', "
           "'platformVersion']);\n"
           "      report.uaData = {brands: d.brands, mobile: d.mobile, platform: d.platform, high: high};\n"
           "    }\n"
           "  } catch (e) { report.error = String(e); }\n"
           "  await fetch('/report?data=' + encodeURIComponent(JSON.stringify(report)));\n"
           "  var next = '" +
           next.toUtf8() +
           "';\n"
           "  if (next) location.href = next;\n"
           "})();\n"
           "</script></body></html>";
}

// What one site saw: the headers of the page's request and of the report's,
// and the report itself.
struct Seen
{
    QHash<QByteArray, QByteArray> pageHeaders;
    QHash<QByteArray, QByteArray> reportHeaders;
    QJsonObject report;
    bool reported = false;
};

QHash<QByteArray, QByteArray> headersOf(const QHttpServerRequest &request)
{
    QHash<QByteArray, QByteArray> headers;
    const HttpHeaderList list = requestHeaders(request);
    for (const auto &[name, value] : list)
        headers.insert(name.toLower(), value);
    return headers;
}

void serveProbe(LocalWebServer &sites, const QString &host, const QString &next, std::shared_ptr<Seen> seen)
{
    sites.setHandler(host, QString::fromLatin1(ProbePath), [seen, next](const QHttpServerRequest &request) {
        seen->pageHeaders = headersOf(request);
        LocalWebServer::Response response;
        response.body = probePage(next);
        // As Google does: the high-entropy hints are asked for.
        response.headers.append(qMakePair(
            QByteArray("Accept-CH"), QByteArray("Sec-CH-UA-Full-Version-List, Sec-CH-UA-Platform-Version")));
        return response;
    });
    sites.setHandler(host, u"/report"_s, [seen](const QHttpServerRequest &request) {
        seen->reportHeaders = headersOf(request);
        seen->report =
            QJsonDocument::fromJson(request.query().queryItemValue(u"data"_s, QUrl::FullyDecoded).toUtf8())
                .object();
        seen->reported = true;
        LocalWebServer::Response response;
        response.contentType = "text/plain";
        response.body = "ok";
        return response;
    });
}

// "Chromium";v="122", "Not(A:Brand";v="24" → the Chromium version.
QString chromiumInHeader(const QByteArray &header)
{
    const QRegularExpression chromium(u"\"Chromium\";v=\"([^\"]+)\""_s);
    return chromium.match(QString::fromLatin1(header)).captured(1);
}

QString chromiumInBrands(const QJsonArray &brands)
{
    for (const QJsonValue &brand : brands) {
        if (brand[u"brand"_s].toString() == u"Chromium"_s)
            return brand[u"version"_s].toString();
    }
    return QString();
}

} // namespace

class E2eIdentityTest : public QObject
{
    Q_OBJECT

private:
    // Starts Tavlo on the probe with the given sign-in setting, waits for
    // both sites' reports and quits.
    void probe(bool signInAsFirefox, Seen &meet, Seen &accounts)
    {
        LocalWebServer &sites = E2eSession::instance().sites();
        auto meetSeen = std::make_shared<Seen>();
        auto accountsSeen = std::make_shared<Seen>();
        const QString accountsProbe = u"https://"_s + AccountsHost + QString::fromLatin1(ProbePath);
        serveProbe(sites, MeetHost, accountsProbe, meetSeen);
        serveProbe(sites, AccountsHost, QString(), accountsSeen);

        TempUserDirs dirs;
        TavloProcess::writeSettings(
            dirs, {{u"onboardingCompleted"_s, true}, {u"googleSignInAsFirefox"_s, signInAsFirefox}});
        TavloProcess tavlo(dirs);
        // The desktop's language is German.
        tavlo.setEnvironment(u"LANG"_s, u"de_DE.UTF-8"_s);
        tavlo.setEnvironment(u"LC_ALL"_s, u"de_DE.UTF-8"_s);
        tavlo.setEnvironment(u"LANGUAGE"_s, u"de_DE"_s);
        tavlo.setArguments({u"https://"_s + MeetHost + QString::fromLatin1(ProbePath)});
        QString error;
        QVERIFY2(tavlo.start(&error), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(meetSeen->reported && accountsSeen->reported, 90000);
        QVERIFY(tavlo.quitFromMenu());
        QCOMPARE(tavlo.waitForExit(), std::optional<int>(0));
        meet = *meetSeen;
        accounts = *accountsSeen;
    }

    // Every surface of one site names the engine's Chromium and its version.
    static void verifyChromiumIdentity(const Seen &seen)
    {
        const QByteArray userAgent = seen.pageHeaders.value("user-agent");
        const QRegularExpression chrome(
            u"^Mozilla/5\\.0 \\(X11; Linux x86_64\\) AppleWebKit/537\\.36 \\(KHTML, like Gecko\\) Chrome/(\\d+)\\.0\\.0\\.0 Safari/537\\.36$"_s);
        const QRegularExpressionMatch match = chrome.match(QString::fromLatin1(userAgent));
        QVERIFY2(match.hasMatch(), userAgent.constData());
        const QString major = match.captured(1);
        QCOMPARE(seen.reportHeaders.value("user-agent"), userAgent);
        QCOMPARE(seen.report[u"userAgent"_s].toString(), QString::fromLatin1(userAgent));
        QVERIFY2(!seen.report.contains(u"error"_s), qPrintable(seen.report[u"error"_s].toString()));
        // The engine cannot show picture-in-picture; Meet must not offer it.
        QCOMPARE(seen.report[u"pictureInPicture"_s].toBool(true), false);

        // The low-entropy hints with every request.
        for (const auto *headers : {&seen.pageHeaders, &seen.reportHeaders}) {
            QCOMPARE(chromiumInHeader(headers->value("sec-ch-ua")), major);
            QCOMPARE(headers->value("sec-ch-ua-mobile"), QByteArray("?0"));
            QCOMPARE(headers->value("sec-ch-ua-platform"), QByteArray("\"Linux\""));
        }
        // The script's view.
        const QJsonObject data = seen.report[u"uaData"_s].toObject();
        QVERIFY2(!data.isEmpty(), "navigator.userAgentData is missing");
        QCOMPARE(chromiumInBrands(data[u"brands"_s].toArray()), major);
        QCOMPARE(data[u"mobile"_s].toBool(true), false);
        QCOMPARE(data[u"platform"_s].toString(), u"Linux"_s);
        const QJsonObject high = data[u"high"_s].toObject();
        const QString full = high[u"uaFullVersion"_s].toString();
        QCOMPARE(full.section(u'.', 0, 0), major);
        QCOMPARE(full.count(u'.'), 3);
        QCOMPARE(chromiumInBrands(high[u"fullVersionList"_s].toArray()), full);
        QCOMPARE(high[u"platformVersion"_s].toString(u"absent"_s), QString());
        // The high-entropy headers, where the engine sends what a page asks
        // for with Accept-CH, say the same.
        if (seen.reportHeaders.contains("sec-ch-ua-full-version-list"))
            QCOMPARE(chromiumInHeader(seen.reportHeaders.value("sec-ch-ua-full-version-list")), full);
        if (seen.reportHeaders.contains("sec-ch-ua-platform-version"))
            QCOMPARE(seen.reportHeaders.value("sec-ch-ua-platform-version"), QByteArray("\"\""));
    }

    // The desktop's languages, in the header and to scripts.
    static void verifyLanguages(const Seen &seen)
    {
        const QByteArray acceptLanguage = seen.pageHeaders.value("accept-language");
        QVERIFY2(acceptLanguage.startsWith("de-DE,de"), acceptLanguage.constData());
        QCOMPARE(seen.reportHeaders.value("accept-language"), acceptLanguage);
        const QJsonArray languages = seen.report[u"languages"_s].toArray();
        QVERIFY(!languages.isEmpty());
        QCOMPARE(languages.at(0).toString(), u"de-DE"_s);
    }

private Q_SLOTS:
    // With the setting on (the default), Google's account pages see Firefox
    // and nothing that contradicts it; Meet sees the engine.
    void googleAccountsSeeFirefox()
    {
        Seen meet;
        Seen accounts;
        probe(true, meet, accounts);
        if (QTest::currentTestFailed())
            return;
        verifyChromiumIdentity(meet);
        verifyLanguages(meet);

        const QByteArray firefox(FirefoxUserAgent);
        QCOMPARE(accounts.pageHeaders.value("user-agent"), firefox);
        QCOMPARE(accounts.reportHeaders.value("user-agent"), firefox);
        QCOMPARE(accounts.report[u"userAgent"_s].toString(), QString::fromLatin1(firefox));
        // Firefox has no user-agent client hints (Qt 6.8's engine adds its
        // own to every request, which Tavlo can only empty).
        QVERIFY(accounts.report[u"uaData"_s].isNull());
        for (const auto *headers : {&accounts.pageHeaders, &accounts.reportHeaders}) {
            QVERIFY2(headers->value("sec-ch-ua").isEmpty(), headers->value("sec-ch-ua").constData());
            QVERIFY(headers->value("sec-ch-ua-full-version-list").isEmpty());
        }
        verifyLanguages(accounts);
    }

    // With the setting off, the account pages see the engine as Meet does.
    void googleAccountsSeeTheEngineWhenTurnedOff()
    {
        Seen meet;
        Seen accounts;
        probe(false, meet, accounts);
        if (QTest::currentTestFailed())
            return;
        verifyChromiumIdentity(meet);
        verifyChromiumIdentity(accounts);
        QCOMPARE(accounts.pageHeaders.value("user-agent"), meet.pageHeaders.value("user-agent"));
        QCOMPARE(accounts.report[u"uaData"_s][u"high"_s][u"uaFullVersion"_s],
                 meet.report[u"uaData"_s][u"high"_s][u"uaFullVersion"_s]);
    }
};

int main(int argc, char **argv)
{
    E2eIdentityTest test;
    return E2eSession::exec(argc, argv, test);
}

#include "tst_e2e_identity.moc"
