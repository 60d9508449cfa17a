// The meetings sidebar of the real program against a local stand-in of
// Google's token endpoint and Calendar API: a signed-in start lists by
// itself, an error page is one readable line, the program tries again by
// itself when Google said when, and a sign-in Google no longer accepts asks
// the user to sign in again.
#include "TavloProcess.h"

#include "core/keychain/KeychainStore.h"
#include "support/FakeGoogleProvider.h"

#include <QDateTime>
#include <QJsonArray>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace Tavlo;
using namespace Tavlo::Test;

namespace {
const QByteArray TokenAnswer =
    R"({"access_token": "e2e-access", "token_type": "Bearer", "expires_in": 3600})";
const QByteArray GoogleErrorPage =
    "<!DOCTYPE html>\n<html lang=en>\n  <meta charset=utf-8>\n  <title>Error 502 "
    "(Server Error)!!1</title>\n<p><b>502.</b> <ins>That's an error.</ins>\n<p>The "
    "server encountered a temporary error and could not complete your request.\n";
} // namespace

class E2eCalendarTest : public QObject
{
    Q_OBJECT

private:
    // Signed in as the program keeps it: a client ID in the settings, a
    // refresh token in the keyring.
    static bool signIn(TempUserDirs &dirs, QObject *context)
    {
        TavloProcess::writeSettings(dirs,
                                    {{u"onboardingCompleted"_s, true},
                                     {u"googleClientID"_s, u"e2e-client.apps.googleusercontent.com"_s}});
        KeychainStore keychain;
        keychain.set(u"e2e-refresh-token"_s, QString::fromLatin1(KeychainStore::RefreshTokenAccount));
        bool stored = false;
        keychain.exists(QString::fromLatin1(KeychainStore::RefreshTokenAccount), context,
                        [&stored](bool exists) { stored = exists; });
        return QTest::qWaitFor([&stored] { return stored; }, 30000);
    }

    static AtSpi::Match labelStartingWith(const QString &start)
    {
        return [start](AtSpi &spi, const AtSpiNode &node) {
            return Roles::Label.contains(spi.roleName(node)) && spi.name(node).startsWith(start);
        };
    }

private Q_SLOTS:
    // Google answers the start's listing with its HTML error page and a
    // Retry-After: the sidebar says so in one line, and the program lists
    // again by itself when the wait is over; nobody presses Refresh.
    void signedInStartListsByItself()
    {
        FakeGoogleProvider provider;
        QVERIFY(provider.start());
        provider.setResponse("POST", FakeGoogleProvider::tokenPath(), {200, TokenAnswer});
        const QString title = u"Planning (end-to-end)"_s;
        const QJsonObject meeting = FakeGoogleProvider::event(
            u"e2e-planning"_s, title, QDateTime::currentDateTimeUtc().addSecs(2 * 3600).toString(Qt::ISODate),
            30, {{u"hangoutLink"_s, u"https://meet.google.com/abc-defg-hij"_s}});
        const QString path = FakeGoogleProvider::eventsPath(u"primary"_s);
        provider.setResponses("GET", path,
                              {{502, GoogleErrorPage, "text/html; charset=UTF-8", {{"Retry-After", "2"}}},
                               {200, FakeGoogleProvider::eventsPage(QJsonArray{meeting})}});

        TempUserDirs dirs;
        QVERIFY(signIn(dirs, this));
        TavloProcess tavlo(dirs);
        tavlo.setEnvironment(u"TAVLO_TEST_PROVIDER"_s, provider.baseUrl().toString(QUrl::StripTrailingSlash));
        QString error;
        QVERIFY2(tavlo.start(&error), qPrintable(error));

        AtSpi &spi = E2eSession::instance().atSpi();
        const QString said = u"Google Calendar request failed (502): Google answered with an error page. "
                             u"Tavlo tries again at "_s;
        const std::optional<AtSpiNode> message = spi.waitFor(tavlo.app(), labelStartingWith(said), 60000);
        QVERIFY2(message, qPrintable(tavlo.dump()));
        QVERIFY(!spi.name(*message).contains(u'<'));
        E2eSession::screenshot(u"sidebar-error-page"_s);

        // The second listing comes without any input, and the message goes.
        QVERIFY2(tavlo.waitFor(Roles::Button, u"Join now"_s, 60000), qPrintable(tavlo.dump()));
        QVERIFY(QTest::qWaitFor([&] { return !spi.find(tavlo.app(), labelStartingWith(said)); }, 30000));
        QCOMPARE(provider.requests("GET", path).size(), 2);
        E2eSession::screenshot(u"sidebar-listed-by-itself"_s);
    }

    // Google refuses even a freshly refreshed token: the program signs out
    // and asks the user to sign in again, instead of showing Google's text.
    void refusedSignInAsksToSignInAgain()
    {
        FakeGoogleProvider provider;
        QVERIFY(provider.start());
        provider.setResponse("POST", FakeGoogleProvider::tokenPath(), {200, TokenAnswer});
        provider.setResponse(
            "GET", FakeGoogleProvider::eventsPath(u"primary"_s),
            {401, FakeGoogleProvider::apiError(401, u"UNAUTHENTICATED"_s,
                                               u"Request had invalid authentication credentials. "
                                               u"Expected OAuth 2 access token, login cookie or "
                                               u"other valid authentication credential."_s)});
        TempUserDirs dirs;
        QVERIFY(signIn(dirs, this));
        TavloProcess tavlo(dirs);
        tavlo.setEnvironment(u"TAVLO_TEST_PROVIDER"_s, provider.baseUrl().toString(QUrl::StripTrailingSlash));
        QString error;
        QVERIFY2(tavlo.start(&error), qPrintable(error));

        QVERIFY2(
            tavlo.waitFor(Roles::Label, u"Your Google sign-in has expired \u2014 sign in again."_s, 60000),
            qPrintable(tavlo.dump()));
        QVERIFY(tavlo.waitFor(Roles::Button, u"Sign in with Google"_s, 30000));
        E2eSession::screenshot(u"sidebar-sign-in-again"_s);
    }
};

int main(int argc, char **argv)
{
    E2eCalendarTest test;
    return E2eSession::exec(argc, argv, test);
}

#include "tst_e2e_calendar.moc"
