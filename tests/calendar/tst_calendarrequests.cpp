/*
 * Checks the small pure helpers that the Google Calendar code builds on. They choose endpoints for
 * a loopback test provider, form-encode fields, turn an HTTP status and body into a readable
 * error, read the provider's own error objects, pick a time-zone name, decide when to back off,
 * read Retry-After and word transport errors. Each `_data` slot fills a table of named rows, and
 * its partner slot fetches one row, makes one call and compares the result. No network or running
 * service is involved. Only retryAfter needs outside state: a fixed "now", so that HTTP dates
 * become exact second counts.
 */
#include "core/calendar/CalendarError.h"
#include "core/calendar/GoogleCalendarService.h"
#include "core/calendar/TimeZoneName.h"

#include <QNetworkReply>
#include <QRegularExpression>
#include <QTest>
#include <QTimeZone>

using namespace Tavlo;

using FormPairs = CalendarRequests::FormPairs;
// Registering both types lets QTest table columns and QFETCH carry them; addColumn<FormPairs> and
// addColumn<std::optional<int>> need a known metatype.
Q_DECLARE_METATYPE(FormPairs)
Q_DECLARE_METATYPE(std::optional<int>)

class CalendarRequestsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Only a plain-HTTP address on the loopback interface may stand in for
    // Google: anything else would send the user's tokens elsewhere.
    void testProviderIsLoopbackOnly_data()
    {
        // The raw value is what a user would put in the environment variable, and the expected
        // token endpoint tells whether it was accepted.
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("tokenEndpoint");
        // A row that expects Google's real token endpoint means the value was refused, so that
        // endpoint also serves as the "refused" marker in the table below.
        const QString google = QString::fromLatin1(GoogleEndpoints::TokenEndpoint);
        QTest::newRow("loopback") << "http://127.0.0.1:8123"
                                  << "http://127.0.0.1:8123/token";
        QTest::newRow("loopback, slash") << "http://127.0.0.1:8123/"
                                         << "http://127.0.0.1:8123/token";
        QTest::newRow("another host") << "http://evil.example:8123" << google;
        QTest::newRow("a name for loopback") << "http://localhost:8123" << google;
        QTest::newRow("https") << "https://127.0.0.1:8123" << google;
        QTest::newRow("no port") << "http://127.0.0.1" << google;
        QTest::newRow("user information") << "http://user@127.0.0.1:8123" << google;
        QTest::newRow("a path") << "http://127.0.0.1:8123/elsewhere" << google;
        QTest::newRow("host lookalike") << "http://127.0.0.1.evil.example:8123" << google;
        // An empty value is refused too and gives the same warning, so an unset or blank variable
        // falls back to Google.
        QTest::newRow("empty") << "" << google;
    }

    void testProviderIsLoopbackOnly()
    {
        QFETCH(QString, value);
        QFETCH(QString, tokenEndpoint);
        // The row's expected token endpoint decides whether the value should be taken; every other
        // check in this slot branches on that flag.
        const bool taken = tokenEndpoint != QLatin1String(GoogleEndpoints::TokenEndpoint);
        // The expected log line must be announced before the call. QTest fails a row on an
        // unexpected warning, and it also fails the row when an announced message never arrives,
        // so this checks that the log line is written.
        if (!taken)
            QTest::ignoreMessage(QtWarningMsg,
                                 "TAVLO_TEST_PROVIDER ignored: only http://127.0.0.1:<port> is taken");
        else
            QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("test provider")));
        // The whole decision happens here: forTestProvider either derives all three endpoints from
        // the value or keeps all three defaults.
        const GoogleEndpoints endpoints = GoogleEndpoints::forTestProvider(value);
        QCOMPARE(endpoints.token, tokenEndpoint);
        if (taken) {
            QCOMPARE(endpoints.auth,
                     value.chopped(value.endsWith(u'/') ? 1 : 0) + QStringLiteral("/o/oauth2/v2/auth"));
            QCOMPARE(endpoints.calendarApiBase,
                     value.chopped(value.endsWith(u'/') ? 1 : 0) + QStringLiteral("/calendar/v3/calendars/"));
        } else {
            // A refused value never mixes sources: auth and calendar API also stay at the
            // published constants, not only the token endpoint.
            QCOMPARE(endpoints.auth, QString::fromLatin1(GoogleEndpoints::AuthEndpoint));
            QCOMPARE(endpoints.calendarApiBase, QString::fromLatin1(GoogleEndpoints::CalendarApiBase));
        }
    }

    // Declared here and defined below the class; QTest pairs each slot with its `_data` slot by
    // name.
    void formEncode_data();
    void formEncode();
    void checkHttpStatus_data();
    void checkHttpStatus();
    void errorDescriptions();
    void providerErrors_data();
    void providerErrors();
    void timeZoneNames_data();
    void timeZoneNames();
    void backOffAnswers_data();
    void backOffAnswers();
    void retryAfter_data();
    void retryAfter();
    void transportErrorsInPlainWords_data();
    void transportErrorsInPlainWords();
};

void CalendarRequestsTest::formEncode_data()
{
    // FormPairs is an ordered list of name/value pairs; the expected column holds the exact bytes
    // of the request body.
    QTest::addColumn<FormPairs>("pairs");
    QTest::addColumn<QByteArray>("expected");

    // Reserved characters are percent-escaped, and a space becomes "%20" rather than "+". "a
    // b+c/d=e" therefore gives "a%20b%2Bc%2Fd%3De".
    QTest::newRow("reserved characters")
        << FormPairs{{"v", "a b+c/d=e"}} << QByteArray("v=a%20b%2Bc%2Fd%3De");
    // A letter outside ASCII is written as its raw UTF-8 bytes, with no escape. The symbol row
    // below is escaped byte by byte, so letters stay and other characters do not.
    QTest::newRow("letters of any script stay")
        << FormPairs{{"a", "x y"}, {"b", QStringLiteral("é")}} << QByteArray("a=x%20y&b=\xc3\xa9");
    // Letters, digits and "-", ".", "_", "~" pass through unchanged.
    QTest::newRow("unreserved marks stay") << FormPairs{{"k", "A-z.0_9~"}} << QByteArray("k=A-z.0_9~");
    // "&" and "%" must be escaped, or they would split the pair or start a false escape. "1&2%"
    // becomes "1%262%25".
    QTest::newRow("ampersand and percent") << FormPairs{{"k", "1&2%"}} << QByteArray("k=1%262%25");
    // A character outside the BMP is one four-byte UTF-8 sequence, and each of its four bytes is
    // escaped.
    QTest::newRow("symbol outside the BMP")
        << FormPairs{{"k", QStringLiteral("\U0001F600")}} << QByteArray("k=%F0%9F%98%80");
    // Only values are encoded. Names go out verbatim, so "a b" stays as it is and callers must
    // pass names that need no escaping.
    QTest::newRow("names are not encoded") << FormPairs{{"a b", "c"}} << QByteArray("a b=c");
    // An empty value still writes "name=", and pairs are joined with "&".
    QTest::newRow("empty value") << FormPairs{{"a", ""}, {"b", "1"}} << QByteArray("a=&b=1");
    // No pairs gives an empty QByteArray, not a lone "=" or "&".
    QTest::newRow("no pairs") << FormPairs{} << QByteArray();
    // Pairs keep the caller's order; the encoder does not sort by name.
    QTest::newRow("order kept") << FormPairs{{"z", "1"}, {"a", "2"}, {"m", "3"}} << QByteArray("z=1&a=2&m=3");
}

void CalendarRequestsTest::formEncode()
{
    QFETCH(FormPairs, pairs);
    QFETCH(QByteArray, expected);
    QCOMPARE(GoogleCalendarService::formEncode(pairs), expected);
}

void CalendarRequestsTest::checkHttpStatus_data()
{
    // A missing status, rather than a number, stands for an answer with no HTTP status at all.
    QTest::addColumn<std::optional<int>>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("text");

    // 300 'a' then 200 'b': the 300-character cut keeps exactly the a's, so any b in the text
    // shows the limit was missed.
    const QByteArray longBody = QByteArray(300, 'a') + QByteArray(200, 'b');
    // Success is the inclusive range 200 to 299: 200 and 299 pass, while 199 and 300 become errors
    // with their body as text.
    QTest::newRow("200") << std::optional(200) << QByteArray("ok") << false << QString();
    QTest::newRow("299") << std::optional(299) << QByteArray() << false << QString();
    // With no status, no error is made whatever the body holds.
    QTest::newRow("no HTTP status") << std::optional<int>() << QByteArray("x") << false << QString();
    QTest::newRow("199") << std::optional(199) << QByteArray("info") << true << "info";
    QTest::newRow("300") << std::optional(300) << QByteArray("moved") << true << "moved";
    // A 500-byte body is cut to its first 300 characters before it goes into the error text.
    QTest::newRow("401 long body") << std::optional(401) << longBody << true << QString(300, u'a');
    // A body that is not valid UTF-8 gives empty text rather than replacement characters. The
    // error still carries the status.
    QTest::newRow("400 not UTF-8") << std::optional(400) << QByteArray("\xff\xfe\x80 bad") << true
                                   << QString();
    // An empty body also fails; the description then ends right after "(500): ".
    QTest::newRow("500 empty") << std::optional(500) << QByteArray() << true << QString();
    // Characters, not UTF-16 units: an emoji at the cut stays whole.
    // The provider's own error objects show their message, not raw JSON.
    QTest::newRow("Calendar API error object")
        << std::optional(403)
        << QByteArray(R"({"error": {"errors": [{"domain": "global", "reason": "insufficientPermissions",
            "message": "Insufficient Permission"}], "code": 403,
            "message": "Request had insufficient authentication scopes.", "status": "PERMISSION_DENIED"}})")
        << true << "Request had insufficient authentication scopes.";
    // Calendar API error objects, like the 403 row above, and token-endpoint errors with an
    // "error" code and "error_description" both show the provider's sentence instead of raw JSON.
    QTest::newRow("token endpoint error") << std::optional(400) << QByteArray(R"({"error": "invalid_grant",
            "error_description": "Token has been expired or revoked."})")
                                          << true << "Token has been expired or revoked.";
    // With no description, the OAuth error code itself becomes the text.
    QTest::newRow("token endpoint error without description")
        << std::optional(401) << QByteArray(R"({"error": "invalid_client"})") << true << "invalid_client";
    // The provider's message obeys the same 300-character cut: 400 d's give 300.
    QTest::newRow("provider message is cut too")
        << std::optional(400)
        << (R"({"error": "invalid_request", "error_description": ")" + QByteArray(400, 'd') + "\"}") << true
        << QString(300, u'd');
    // An "error" member that is neither a string nor an object is not treated as a provider error,
    // so the raw body is shown.
    QTest::newRow("JSON that is no error object stays raw")
        << std::optional(500) << QByteArray(R"({"error": 5})") << true << R"({"error": 5})";
    // An HTML page, recognised here by its doctype, is replaced by one fixed sentence instead of
    // markup.
    QTest::newRow("web page") << std::optional(502)
                              << QByteArray(
                                     "<!DOCTYPE html>\n<html lang=en>\n<title>Error 502</title>\n<p>That's "
                                     "an error.")
                              << true << "Google answered with an error page.";
    // Leading whitespace and an upper-case <HTML> tag with no doctype are still recognised as a
    // web page.
    QTest::newRow("web page without doctype")
        << std::optional(500) << QByteArray("\n  <HTML><BODY>Server Error</BODY></HTML>") << true
        << "Google answered with an error page.";
    // Runs of CR, LF and tab become single spaces, so the text stays on one line:
    // "Service\r\nUnavailable\n\tnow" gives "Service Unavailable now".
    QTest::newRow("lines become one") << std::optional(503) << QByteArray("Service\r\nUnavailable\n\tnow")
                                      << true << "Service Unavailable now";
    // 299 a's plus one four-byte character count as 300 characters. The character is kept whole
    // and "tail" is cut; counting UTF-16 units would have split it.
    QTest::newRow("cut keeps whole characters")
        << std::optional(403) << (QByteArray(299, 'a') + "\xf0\x9f\x98\x80" + "tail") << true
        << (QString(299, u'a') + QStringLiteral("\U0001F600"));
}

void CalendarRequestsTest::checkHttpStatus()
{
    QFETCH(std::optional<int>, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, fails);
    QFETCH(QString, text);

    const auto error = GoogleCalendarService::checkHTTPStatus(status, body);
    // has_value is compared first so that a success row returns before anything dereferences the
    // empty optional.
    QCOMPARE(error.has_value(), fails);
    if (!fails)
        return;
    // Every failure here is of the Http case and carries the same status that was passed in.
    QCOMPARE(error->kind(), CalendarError::Case::Http);
    QCOMPARE(error->statusCode(), *status);
    QCOMPARE(error->bodyText(), text);
    // The description always has the form "Google Calendar request failed (<status>): <text>". For
    // the 401 row that is "(401): " followed by 300 a's.
    QCOMPARE(error->description(), QStringLiteral("Google Calendar request failed (") +
                                       QString::number(*status) + QStringLiteral("): ") + text);
}

void CalendarRequestsTest::errorDescriptions()
{
    // "%1 %2" in the body text survive literally, so the text is not run through argument
    // substitution when the description is built.
    QCOMPARE(CalendarError::http(401, QStringLiteral("denied %1 %2")).description(),
             QStringLiteral("Google Calendar request failed (401): denied %1 %2"));
    QCOMPARE(CalendarError::missingClientID().description(),
             QStringLiteral("Add a Google OAuth client ID in Settings first."));
    QCOMPARE(CalendarError::notSignedIn().description(), QStringLiteral("Not signed in to Google Calendar."));
    QCOMPARE(CalendarError::signInExpired().description(),
             QStringLiteral("Your Google sign-in has expired \u2014 sign in again."));
    // Only a fragment is checked for the missing-secret message, so its wording may change as long
    // as it names the client secret.
    QVERIFY(CalendarError::missingClientSecret().description().contains(QStringLiteral("client secret")));
    // Wrapping a CalendarError in a CalendarFailure keeps its description unchanged.
    QCOMPARE(CalendarFailure(CalendarError::notSignedIn()).description(),
             QStringLiteral("Not signed in to Google Calendar."));
}

void CalendarRequestsTest::providerErrors_data()
{
    QTest::addColumn<QByteArray>("body");
    // The code column holds the provider's own error code, not an HTTP status.
    QTest::addColumn<QString>("code"); // "-": no provider error
    QTest::addColumn<QString>("message");

    // In a Calendar API error object, "status" becomes the code and "message" the message; the
    // numeric "code" is not used.
    QTest::newRow("API error") << QByteArray(R"({"error": {"code": 401, "message": "Invalid Credentials",
        "status": "UNAUTHENTICATED"}})")
                               << "UNAUTHENTICATED"
                               << "Invalid Credentials";
    // Without "status" the code is empty, but a provider error is still found.
    QTest::newRow("API error without status")
        << QByteArray(R"({"error": {"code": 404, "message": "Not Found"}})") << ""
        << "Not Found";
    // In the OAuth form, "error" is a string code and "error_description" is the message.
    QTest::newRow("OAuth error") << QByteArray(
                                        R"({"error": "invalid_grant", "error_description": "Bad Request"})")
                                 << "invalid_grant"
                                 << "Bad Request";
    // Without a description, the code doubles as the message.
    QTest::newRow("OAuth error, code only") << QByteArray(R"({"error": "invalid_grant"})") << "invalid_grant"
                                            << "invalid_grant";
    // An empty error object, a body with no "error" member and an HTML page all give no provider
    // error at all.
    QTest::newRow("empty error object") << QByteArray(R"({"error": {}})") << "-"
                                        << "";
    QTest::newRow("no error member") << QByteArray(R"({"message": "x"})") << "-"
                                     << "";
    QTest::newRow("HTML") << QByteArray("<html>Bad Gateway</html>") << "-"
                          << "";
}

void CalendarRequestsTest::providerErrors()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, code);
    QFETCH(QString, message);
    const auto error = CalendarRequests::providerError(body);
    // "-" marks rows that expect no error, so an empty code can still mean "found, without
    // status".
    QCOMPARE(error.has_value(), code != QLatin1String("-"));
    if (!error)
        return;
    QCOMPARE(error->code, code);
    QCOMPARE(error->message, message);
}

void CalendarRequestsTest::timeZoneNames_data()
{
    QTest::addColumn<QString>("systemZoneId");
    QTest::addColumn<QString>("localtimeTarget");
    QTest::addColumn<QString>("name");

    // A name the zone database knows wins, even when /etc/localtime points at another zone.
    QTest::newRow("IANA name") << "Europe/Berlin"
                               << "/usr/share/zoneinfo/Asia/Tokyo"
                               << "Europe/Berlin";
    // A POSIX TZ rule is not a zone name, so the name is taken from the part of the link target
    // after ".../zoneinfo/".
    QTest::newRow("POSIX rule: from /etc/localtime") << "CET-1CEST,M3.5.0,M10.5.0/3"
                                                     << "/usr/share/zoneinfo/Asia/Tokyo"
                                                     << "Asia/Tokyo";
    // When neither the rule nor an empty link gives a name, the result is "UTC".
    QTest::newRow("POSIX rule, no link: UTC") << "EST5EDT4,M3.2.0/2,M11.1.0/2"
                                              << ""
                                              << "UTC";
    // A leading ":" is dropped and the zoneinfo prefix is stripped, which leaves
    // "America/New_York".
    QTest::newRow("path into the zone database") << ":/usr/share/zoneinfo/America/New_York"
                                                 << "/usr/share/zoneinfo/Asia/Tokyo"
                                                 << "America/New_York";
    // The "posix/" subtree of the database is stripped as well, so the same IANA name comes out.
    QTest::newRow("path into the posix tree") << "/usr/share/zoneinfo/posix/Europe/Oslo"
                                              << ""
                                              << "Europe/Oslo";
    // A path outside the zone database gives no name of its own, so the /etc/localtime link
    // decides.
    QTest::newRow("path elsewhere: from /etc/localtime") << "/home/me/myzone"
                                                         << "/usr/share/zoneinfo/Europe/Oslo"
                                                         << "Europe/Oslo";
    // A name the database does not know is not sent; the link's zone "Etc/UTC" is used instead.
    QTest::newRow("unknown name: from /etc/localtime") << "Mars/Olympus_Mons"
                                                       << "/usr/share/zoneinfo/Etc/UTC"
                                                       << "Etc/UTC";
    // A link that does not point into the zone database is ignored, and with nothing else known
    // the result is "UTC".
    QTest::newRow("link outside the database") << ""
                                               << "/etc/zones/mine"
                                               << "UTC";
    // "../../etc/passwd" is not a known zone and is never turned into a path; with no link the
    // result is "UTC".
    QTest::newRow("name climbing paths") << "../../etc/passwd"
                                         << ""
                                         << "UTC";
    QTest::newRow("nothing known") << ""
                                   << ""
                                   << "UTC";
}

void CalendarRequestsTest::timeZoneNames()
{
    QFETCH(QString, systemZoneId);
    QFETCH(QString, localtimeTarget);
    QFETCH(QString, name);
    // A zone database of a few names, so the table does not depend on this machine's.
    const QStringList known{QStringLiteral("Europe/Berlin"),    QStringLiteral("Asia/Tokyo"),
                            QStringLiteral("America/New_York"), QStringLiteral("Europe/Oslo"),
                            QStringLiteral("Etc/UTC"),          QStringLiteral("UTC")};
    // The lambda only wraps the fixed list, so choose sees exactly these six names and nothing
    // installed on the machine.
    const auto isKnown = [&known](const QString &zone) {
        return known.contains(zone);
    };
    QCOMPARE(TimeZoneName::choose(systemZoneId, localtimeTarget, isKnown), name);
}

void CalendarRequestsTest::backOffAnswers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("backOff");
    // 429, 500 and 503 ask for back-off whatever the reason. A 403 asks for it only with the two
    // rate-limit reasons, and other 4xx statuses never do.
    QTest::newRow("429") << 429 << "" << true;
    QTest::newRow("500") << 500 << "" << true;
    QTest::newRow("503") << 503 << "" << true;
    QTest::newRow("403 rateLimitExceeded") << 403 << "rateLimitExceeded" << true;
    QTest::newRow("403 userRateLimitExceeded") << 403 << "userRateLimitExceeded" << true;
    QTest::newRow("403 forbidden") << 403 << "forbidden" << false;
    QTest::newRow("403 insufficientPermissions") << 403 << "insufficientPermissions" << false;
    QTest::newRow("400") << 400 << "" << false;
    QTest::newRow("401") << 401 << "" << false;
    QTest::newRow("404") << 404 << "" << false;
}

void CalendarRequestsTest::backOffAnswers()
{
    QFETCH(int, status);
    QFETCH(QString, reason);
    QFETCH(bool, backOff);
    QCOMPARE(CalendarRequests::asksToBackOff(status, reason), backOff);
}

void CalendarRequestsTest::retryAfter_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<std::optional<qint64>>("seconds");
    // A plain number is taken as seconds, and surrounding spaces are trimmed: " 30 " gives 30.
    QTest::newRow("seconds") << QByteArray("120") << std::optional<qint64>(120);
    QTest::newRow("spaces") << QByteArray(" 30 ") << std::optional<qint64>(30);
    // With "now" at 08:15:00 UTC, a date of 08:20:00 GMT lies 300 seconds ahead.
    QTest::newRow("HTTP date") << QByteArray("Sat, 01 Mar 2025 08:20:00 GMT") << std::optional<qint64>(300);
    // A date in the past, zero, a negative number, an absent header and text that is neither form
    // all give no delay, rather than a delay of 0.
    QTest::newRow("date in the past")
        << QByteArray("Sat, 01 Mar 2025 08:00:00 GMT") << std::optional<qint64>();
    QTest::newRow("zero") << QByteArray("0") << std::optional<qint64>();
    QTest::newRow("negative") << QByteArray("-5") << std::optional<qint64>();
    QTest::newRow("absent") << QByteArray() << std::optional<qint64>();
    QTest::newRow("nonsense") << QByteArray("soon") << std::optional<qint64>();
}

void CalendarRequestsTest::retryAfter()
{
    QFETCH(QByteArray, header);
    QFETCH(std::optional<qint64>, seconds);
    // A whole-minute UTC "now" makes the HTTP-date rows exact. With 08:15:00, 08:20:00 is 300 s
    // ahead and 08:00:00 lies in the past.
    const QDateTime now(QDate(2025, 3, 1), QTime(8, 15), QTimeZone::utc());
    QCOMPARE(CalendarRequests::retryAfterSeconds(header, now), seconds);
}

void CalendarRequestsTest::transportErrorsInPlainWords_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("start");
    // Only the opening of each text is fixed, so descriptions may go on with advice after it.
    const QString late = QStringLiteral("Google did not answer in time.");
    const QString unreachable = QStringLiteral("Could not reach Google.");
    // The row name says this error comes from the transfer time-out cancelling the reply, so it
    // must read as "did not answer in time" and not as a cancellation.
    QTest::newRow("time-out (cancelled by the transfer time-out)")
        << int(QNetworkReply::OperationCanceledError) << late;
    QTest::newRow("time-out") << int(QNetworkReply::TimeoutError) << late;
    QTest::newRow("connection refused") << int(QNetworkReply::ConnectionRefusedError) << unreachable;
    QTest::newRow("host not found") << int(QNetworkReply::HostNotFoundError) << unreachable;
    QTest::newRow("network down") << int(QNetworkReply::TemporaryNetworkFailureError) << unreachable;
    // This start has no full stop because the sentence goes on after it.
    QTest::newRow("cut off") << int(QNetworkReply::RemoteHostClosedError)
                             << QStringLiteral("The connection to Google broke off");
    QTest::newRow("TLS") << int(QNetworkReply::SslHandshakeFailedError)
                         << QStringLiteral("Could not set up a secure connection to Google.");
}

void CalendarRequestsTest::transportErrorsInPlainWords()
{
    QFETCH(int, error);
    QFETCH(QString, start);
    const QString text = CalendarRequests::describeTransportError(error);
    // QVERIFY2 prints the whole text when the start does not match.
    QVERIFY2(text.startsWith(start), qPrintable(text));
    // The word "canceled" must appear in no description, in any letter case, not even for
    // OperationCanceledError.
    QVERIFY(!text.contains(QLatin1String("canceled"), Qt::CaseInsensitive));
}

// A guiless main gives a QCoreApplication and event loop, which is all these checks need.
QTEST_GUILESS_MAIN(CalendarRequestsTest)
#include "tst_calendarrequests.moc"
