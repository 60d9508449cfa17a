#include "core/calendar/CalendarError.h"
#include "core/calendar/GoogleCalendarService.h"

#include <QTest>

using namespace Tavlo;

using FormPairs = CalendarRequests::FormPairs;
Q_DECLARE_METATYPE(FormPairs)
Q_DECLARE_METATYPE(std::optional<int>)

class CalendarRequestsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formEncode_data();
    void formEncode();
    void checkHttpStatus_data();
    void checkHttpStatus();
    void errorDescriptions();
};

void CalendarRequestsTest::formEncode_data()
{
    QTest::addColumn<FormPairs>("pairs");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("reserved characters")
        << FormPairs{{"v", "a b+c/d=e"}} << QByteArray("v=a%20b%2Bc%2Fd%3De");
    QTest::newRow("letters of any script stay")
        << FormPairs{{"a", "x y"}, {"b", QStringLiteral("é")}} << QByteArray("a=x%20y&b=\xc3\xa9");
    QTest::newRow("unreserved marks stay") << FormPairs{{"k", "A-z.0_9~"}} << QByteArray("k=A-z.0_9~");
    QTest::newRow("ampersand and percent") << FormPairs{{"k", "1&2%"}} << QByteArray("k=1%262%25");
    QTest::newRow("symbol outside the BMP")
        << FormPairs{{"k", QStringLiteral("\U0001F600")}} << QByteArray("k=%F0%9F%98%80");
    QTest::newRow("names are not encoded") << FormPairs{{"a b", "c"}} << QByteArray("a b=c");
    QTest::newRow("empty value") << FormPairs{{"a", ""}, {"b", "1"}} << QByteArray("a=&b=1");
    QTest::newRow("no pairs") << FormPairs{} << QByteArray();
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
    QTest::addColumn<std::optional<int>>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("text");

    const QByteArray longBody = QByteArray(300, 'a') + QByteArray(200, 'b');
    QTest::newRow("200") << std::optional(200) << QByteArray("ok") << false << QString();
    QTest::newRow("299") << std::optional(299) << QByteArray() << false << QString();
    QTest::newRow("no HTTP status") << std::optional<int>() << QByteArray("x") << false << QString();
    QTest::newRow("199") << std::optional(199) << QByteArray("info") << true << "info";
    QTest::newRow("300") << std::optional(300) << QByteArray("moved") << true << "moved";
    QTest::newRow("401 long body") << std::optional(401) << longBody << true << QString(300, u'a');
    QTest::newRow("400 not UTF-8") << std::optional(400) << QByteArray("\xff\xfe\x80 bad") << true
                                   << QString();
    QTest::newRow("500 empty") << std::optional(500) << QByteArray() << true << QString();
    // Characters, not UTF-16 units: an emoji at the cut stays whole.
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
    QCOMPARE(error.has_value(), fails);
    if (!fails)
        return;
    QCOMPARE(error->kind(), CalendarError::Case::Http);
    QCOMPARE(error->statusCode(), *status);
    QCOMPARE(error->bodyText(), text);
    QCOMPARE(error->description(), QStringLiteral("Google Calendar request failed (") +
                                       QString::number(*status) + QStringLiteral("): ") + text);
}

void CalendarRequestsTest::errorDescriptions()
{
    QCOMPARE(CalendarError::http(401, QStringLiteral("denied %1 %2")).description(),
             QStringLiteral("Google Calendar request failed (401): denied %1 %2"));
    QCOMPARE(CalendarError::missingClientID().description(),
             QStringLiteral("Add a Google OAuth client ID in Settings first."));
    QCOMPARE(CalendarError::notSignedIn().description(), QStringLiteral("Not signed in to Google Calendar."));
    QCOMPARE(CalendarFailure(CalendarError::notSignedIn()).description(),
             QStringLiteral("Not signed in to Google Calendar."));
}

QTEST_GUILESS_MAIN(CalendarRequestsTest)
#include "tst_calendarrequests.moc"
