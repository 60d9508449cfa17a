// Counts the requests a signed-in Tavlo that nobody touches sends to Google
// in an hour, and how it behaves when Google asks it to slow down.
//
// The real calendar service and its listing schedule run against the tests'
// fake provider on 127.0.0.1, over real HTTP. Time is an injected clock: the
// benchmark moves it through the hour in 5-second steps and lets the
// schedule look at it after each step, waiting for every request to be
// answered before the next step. An hour takes well under a second, and the
// count is exactly what the real program would send in a real hour (its own
// timer only makes the schedule look at the clock). The CPU time given is
// the whole process's over the hour: the service and its schedule, the fake
// provider answering on the same thread, and the benchmark's own stepping,
// so it is an upper bound of what the service costs.

#include "core/app/Clock.h"
#include "core/calendar/GoogleCalendarService.h"
#include "core/calendar/ListingSchedule.h"
#include "core/keychain/KeychainStore.h"
#include "core/keychain/SecretBackend.h"
#include "support/FakeGoogleProvider.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QTest>

#include <cstdio>

#include <sys/resource.h>

using namespace Tavlo;
using Test::FakeGoogleProvider;

namespace {
// The refresh token in memory: the benchmark measures requests to Google,
// not the keychain.
class MemorySecrets final : public SecretBackend
{
public:
    QString serviceName() const override { return QStringLiteral("tavlo-bench"); }
    ReadResult read(const QString &account) override
    {
        if (!m_items.contains(account))
            return {Status::NotFound, {}};
        return {Status::Ok, m_items.value(account).toUtf8()};
    }
    Status write(const QString &account, const QString &value) override
    {
        m_items.insert(account, value);
        return Status::Ok;
    }
    Status remove(const QString &account) override
    {
        m_items.remove(account);
        return Status::Ok;
    }

private:
    QHash<QString, QString> m_items;
};

struct Run
{
    int listings = 0;
    int tokenRequests = 0;
    qint64 wallMs = 0;
    double cpuMs = 0;
};

double processCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval &t) {
        return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// One signed-in hour with the given answer to every listing.
Run idleHour(const FakeGoogleProvider::Response &listingAnswer)
{
    FakeGoogleProvider provider;
    if (!provider.start())
        qFatal("cannot start the fake provider");
    provider.setResponse("POST", FakeGoogleProvider::tokenPath(),
                         {200, R"({"access_token": "at", "token_type": "Bearer", "expires_in": 3599})"});
    const QString path = FakeGoogleProvider::eventsPath(QStringLiteral("primary"));
    provider.setResponse("GET", path, listingAnswer);

    ManualClock clock(QDateTime::currentDateTimeUtc());
    auto secrets = std::make_shared<MemorySecrets>();
    secrets->write(QString::fromLatin1(GoogleCalendarService::RefreshAccount), QStringLiteral("rt"));
    KeychainStore keychain(secrets);
    GoogleCalendarService service(keychain, clock, provider.endpoints());
    service.setListingSource([] {
        return GoogleCalendarService::ListingSource{QStringLiteral("primary"),
                                                    QStringLiteral("bench-client")};
    });
    if (!QTest::qWaitFor([&service] { return service.isSignedIn(); }, 10000))
        qFatal("the service never learnt it is signed in");

    QElapsedTimer wall;
    wall.start();
    const double cpuBefore = processCpuMs();
    service.startAutomaticListing();
    const auto settle = [&service] {
        // What the step queued (the first listing is started from the event
        // loop) runs first.
        QCoreApplication::processEvents();
        if (!QTest::qWaitFor([&service] { return !service.isListing(); }, 10000))
            qFatal("a listing never finished");
    };
    settle();
    for (int second = 5; second < 3600; second += 5) {
        clock.advanceSeconds(5);
        service.listingSchedule().check();
        settle();
    }
    Run run;
    run.wallMs = wall.elapsed();
    run.cpuMs = processCpuMs() - cpuBefore;
    run.listings = int(provider.requests("GET", path).size());
    run.tokenRequests = int(provider.requests("POST", FakeGoogleProvider::tokenPath()).size());
    return run;
}

void report(const char *what, const Run &run)
{
    std::printf("%-44s %3d requests/hour (%d listings, %d token refreshes), %.0f ms of CPU, %lld ms of wall "
                "time\n",
                what, run.listings + run.tokenRequests, run.listings, run.tokenRequests, run.cpuMs,
                static_cast<long long>(run.wallMs));
    std::fflush(stdout);
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QJsonArray day;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < 30; ++i)
        day.append(FakeGoogleProvider::event(QStringLiteral("m%1").arg(i), QStringLiteral("Meeting"),
                                             now.addSecs(3600 + i * 1800).toString(Qt::ISODate), 30));
    std::printf("one idle signed-in hour, injected clock in 5 s steps (period %lld s)\n",
                static_cast<long long>(ListingSchedule::PeriodSeconds));
    report("normal day (30 meetings):", idleHour({200, FakeGoogleProvider::eventsPage(day)}));
    report("Google answers 429 without Retry-After:",
           idleHour({429, FakeGoogleProvider::apiError(429, "RESOURCE_EXHAUSTED", "Rate Limit Exceeded")}));
    report("Google answers 503 with Retry-After 900:",
           idleHour({503, "<html>busy</html>", "text/html", {{"Retry-After", "900"}}}));
    report(
        "Google answers 403 rateLimitExceeded:",
        idleHour({403,
                  R"({"error": {"code": 403, "message": "Rate Limit Exceeded", "status": "PERMISSION_DENIED",
                        "errors": [{"domain": "usageLimits", "reason": "rateLimitExceeded"}]}})"}));
    return 0;
}
