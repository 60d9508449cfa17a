#include "core/app/LaunchOptions.h"

#include "core/app/MeetRouter.h"

namespace Tavlo {
namespace {

std::optional<QString> valueAfter(const QStringList &arguments, QLatin1StringView flag)
{
    const qsizetype index = arguments.indexOf(flag);
    if (index < 0 || index + 1 >= arguments.size())
        return std::nullopt;
    return arguments.at(index + 1);
}

} // namespace

LaunchOptions LaunchOptions::parse(const QStringList &arguments)
{
    LaunchOptions options;
    options.reminderTest = arguments.contains(QLatin1StringView("--reminder-test"));
    options.embedCredentialsPath = valueAfter(arguments, QLatin1StringView("--embed-credentials"));
    options.selfTest = arguments.contains(QLatin1StringView("--self-test"));
    if (const auto text = valueAfter(arguments, QLatin1StringView("--snapshot")))
        options.snapshotUrl = MeetRouter::parseUrl(*text);
    options.outPath = valueAfter(arguments, QLatin1StringView("--out"));
    return options;
}

LaunchOptions::Mode LaunchOptions::mode() const
{
    if (reminderTest)
        return Mode::ReminderTest;
    if (embedCredentialsPath)
        return Mode::EmbedCredentials;
    if (selfTest)
        return Mode::SelfTest;
    if (snapshotUrl)
        return Mode::Snapshot;
    return Mode::Interactive;
}

QList<QUrl> urlArguments(const QStringList &arguments)
{
    QList<QUrl> urls;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const auto url = MeetRouter::parseUrl(arguments.at(i));
        if (url && !url->scheme().isEmpty() && !url->isLocalFile())
            urls << *url;
    }
    return urls;
}

} // namespace Tavlo
