/*
 * Turns Tavlo's command line into LaunchOptions and answers the launches that need no window.
 * parse first cuts the list at --webEngineArgs and marks the positions taken as values by
 * --embed-credentials, --snapshot and --out. It then reads each flag, picks the first call
 * command, and collects warnings for unknown or incomplete options. answerInformationRequest and
 * handOverCallCommand take raw argc and argv and convert them themselves; they return an exit
 * status only when they handled the launch. mode() chooses among the headless modes in a fixed
 * order of priority. Argument 0 is the program and is skipped by every loop here.
 */
#include "core/app/LaunchOptions.h"

#include "core/app/AppInfo.h"
#include "core/app/MeetRouter.h"
#include "core/app/SingleInstance.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <cstdio>

namespace Tavlo {
namespace {

constexpr QLatin1StringView ReminderTestFlag("--reminder-test");
constexpr QLatin1StringView EmbedCredentialsFlag("--embed-credentials");
constexpr QLatin1StringView SelfTestFlag("--self-test");
constexpr QLatin1StringView SnapshotFlag("--snapshot");
constexpr QLatin1StringView OutFlag("--out");
constexpr QLatin1StringView HelpFlag("--help");
constexpr QLatin1StringView ShortHelpFlag("-h");
constexpr QLatin1StringView VersionFlag("--version");
// Qt WebEngine passes what follows this on to Chromium.
constexpr QLatin1StringView WebEngineArgumentsFlag("--webEngineArgs");

// The call-command flags are not listed here; isKnownFlag checks them through isCallCommandFlag
// instead.
constexpr std::array<QLatin1StringView, 8> KnownFlags{
    ReminderTestFlag, EmbedCredentialsFlag, SelfTestFlag, SnapshotFlag, OutFlag,
    HelpFlag,         ShortHelpFlag,        VersionFlag};

bool isCallCommandFlag(const QString &argument)
{
    // mid(2) drops the "--", so "--leave-call" matches while "-leave-call" and "--Leave-call" do
    // not.
    return argument.startsWith(QLatin1String("--")) && callCommandFromId(QStringView(argument).mid(2));
}
constexpr std::array<QLatin1StringView, 3> FlagsWithValues{EmbedCredentialsFlag, SnapshotFlag, OutFlag};

// Tavlo's own part of the list: up to the web engine's arguments.
QStringList ownArguments(const QStringList &arguments)
{
    const qsizetype end = arguments.indexOf(WebEngineArgumentsFlag);
    // "tavlo --snapshot u --webEngineArgs --x" keeps the first three entries. Without the marker
    // the whole list is kept.
    return end < 0 ? arguments : arguments.first(end);
}

std::optional<QString> valueAfter(const QStringList &arguments, QLatin1StringView flag)
{
    const qsizetype index = arguments.indexOf(flag);
    // Only the flag's first occurrence counts. A flag that ends the list, as in "tavlo --out", has
    // no value.
    if (index < 0 || index + 1 >= arguments.size())
        return std::nullopt;
    return arguments.at(index + 1);
}

// The positions of the values taken by flags (after each flag's first
// occurrence); what stands there is a value even if it looks like a flag.
QSet<qsizetype> valuePositions(const QStringList &arguments)
{
    QSet<qsizetype> positions;
    for (const QLatin1StringView flag : FlagsWithValues) {
        const qsizetype index = arguments.indexOf(flag);
        // Marking the value's position keeps "--out --help" from being read as a help request:
        // there, "--help" is the output file's name.
        if (index >= 0 && index + 1 < arguments.size())
            positions.insert(index + 1);
    }
    return positions;
}

bool isKnownFlag(const QString &argument)
{
    return isCallCommandFlag(argument) ||
           std::any_of(KnownFlags.cbegin(), KnownFlags.cend(),
                       [&argument](QLatin1StringView flag) { return argument == flag; });
}

QString quoted(const QString &text)
{
    return u'"' + text + u'"';
}

QStringList ignoredArguments(const QStringList &arguments, const QSet<qsizetype> &values)
{
    QStringList ignored;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // Values, the single character "-", anything not starting with '-', and known flags get no
        // warning. So "-x" and "--frobnicate" are reported, while "x" is not.
        if (values.contains(i) || argument.size() < 2 || !argument.startsWith(u'-') || isKnownFlag(argument))
            continue;
        ignored << QStringLiteral("ignored unknown option ") + quoted(argument) +
                       QStringLiteral(" (tavlo --help lists the options)");
    }
    // A flag given last has no value. The warning says which kind of value it needed: an address
    // for --snapshot, a file path for the others.
    for (const QLatin1StringView flag : {EmbedCredentialsFlag, SnapshotFlag, OutFlag}) {
        if (arguments.contains(flag) && !valueAfter(arguments, flag)) {
            ignored << QStringLiteral("ignored ") + flag +
                           (flag == SnapshotFlag ? QStringLiteral(": it needs a page address after it")
                                                 : QStringLiteral(": it needs a file path after it"));
        }
    }
    // Warns only when a snapshot value is present but does not parse as a page address; parse then
    // leaves snapshotUrl empty.
    if (const auto text = valueAfter(arguments, SnapshotFlag); text && !MeetRouter::parseUrl(*text)) {
        ignored << QStringLiteral("ignored ") + SnapshotFlag + u' ' + quoted(*text) +
                       QStringLiteral(": not a page address");
    }
    return ignored;
}

} // namespace

LaunchOptions LaunchOptions::parse(const QStringList &allArguments)
{
    const QStringList arguments = ownArguments(allArguments);
    const QSet<qsizetype> values = valuePositions(arguments);
    // present skips value positions, unlike the arguments.contains used for --reminder-test and
    // --self-test below. So "--out --help" does not ask for help, but "--out --self-test" does
    // turn on the self-test.
    const auto present = [&](QLatin1StringView flag) {
        for (qsizetype i = 1; i < arguments.size(); ++i) {
            if (arguments.at(i) == flag && !values.contains(i))
                return true;
        }
        return false;
    };

    LaunchOptions options;
    options.reminderTest = arguments.contains(ReminderTestFlag);
    options.embedCredentialsPath = valueAfter(arguments, EmbedCredentialsFlag);
    options.selfTest = arguments.contains(SelfTestFlag);
    if (const auto text = valueAfter(arguments, SnapshotFlag))
        options.snapshotUrl = MeetRouter::parseUrl(*text);
    options.outPath = valueAfter(arguments, OutFlag);
    options.help = present(HelpFlag) || present(ShortHelpFlag);
    options.version = present(VersionFlag);
    // Only the first call-command flag counts. "--toggle-camera --leave-call" gives ToggleCamera;
    // the later flag is neither used nor warned about.
    for (qsizetype i = 1; i < arguments.size() && !options.callCommand; ++i) {
        if (!values.contains(i) && isCallCommandFlag(arguments.at(i)))
            options.callCommand = callCommandFromId(QStringView(arguments.at(i)).mid(2));
    }
    options.ignored = ignoredArguments(arguments, values);
    return options;
}

QString helpText()
{
    return QStringLiteral(
        "Usage: tavlo [link...]\n"
        "  or:  tavlo --reminder-test | --self-test | --embed-credentials <path>\n"
        "  or:  tavlo --snapshot <url> [--out <file.png>]\n"
        "  or:  tavlo --toggle-microphone | --toggle-camera | --leave-call\n"
        "\n"
        "Tavlo gives Google Meet a window of its own. Links are opened in the\n"
        "Tavlo that is running, which starts when there is none:\n"
        "  tavlo://join/<code or link>, tavlo://open?code=<code>, tavlo://new,\n"
        "  tavlo://home, https://meet.google.com/<code>\n"
        "\n"
        "Call controls, for the call in the running Tavlo (bind them to keys in your\n"
        "desktop's keyboard settings; the window may stay in the background):\n"
        "  --toggle-microphone          mute or unmute the microphone\n"
        "  --toggle-camera              turn the camera on or off\n"
        "  --leave-call                 leave the call\n"
        "  Exit status: 0 done, 6 no call is running (nothing changed),\n"
        "  7 Tavlo is not running.\n"
        "\n"
        "Headless modes (one fact per line on standard output, then an exit status):\n"
        "  --reminder-test              run the scripted reminder self-test\n"
        "  --self-test                  report the media features of the web view\n"
        "  --snapshot <url>             load a page and print its address, title and text\n"
        "  --out <file.png>             with --snapshot: also save an image of the page\n"
        "  --embed-credentials <path>   write the OAuth client credentials in use to a file\n"
        "  --native-messaging-host      answer one request of the browser companion on\n"
        "                               standard input (browsers start it so by themselves)\n"
        "\n"
        "  -h, --help                   show this text\n"
        "  --version                    show Tavlo's version\n");
}

QString versionText()
{
    return QStringLiteral("Tavlo ") + AppInfo::version() + u'\n';
}

// Parses the whole argv and returns nullopt unless help or version was asked for, which lets the
// normal start go on.
std::optional<int> answerInformationRequest(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const LaunchOptions options = LaunchOptions::parse(arguments);
    // Help wins over version when both are given.
    if (!options.help && !options.version)
        return std::nullopt;
    const QByteArray text = (options.help ? helpText() : versionText()).toLocal8Bit();
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);
    return 0;
}

std::optional<int> handOverCallCommand(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const LaunchOptions options = LaunchOptions::parse(arguments);
    // When isDiagnostic() holds, the command is not sent and the launch is left to the normal
    // start.
    if (!options.callCommand || options.isDiagnostic())
        return std::nullopt;
    const QString flag = callCommandFlag(*options.callCommand);
    const auto say = [&flag](const char *text) {
        // Messages go to standard error and name the flag, as in "tavlo --leave-call: Tavlo is not
        // running; nothing was changed".
        const QByteArray line = "tavlo " + flag.toLocal8Bit() + ": " + text + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
    };
    // Done, NoCall and NotRunning map to exit statuses 0, 6 and 7, the values that helpText
    // documents.
    switch (SingleInstance::sendCallCommand(*options.callCommand)) {
    case SingleInstance::CallCommandReply::Done:
        return CallCommandExitDone;
    case SingleInstance::CallCommandReply::NoCall:
        say("no call is running in Tavlo; nothing was changed");
        return CallCommandExitNoCall;
    case SingleInstance::CallCommandReply::NotRunning:
        say("Tavlo is not running; nothing was changed");
        return CallCommandExitNotRunning;
    }
    // Reached only for a reply outside the three enumerators, which is treated as Tavlo not
    // running.
    return CallCommandExitNotRunning;
}

// The first mode that is set wins, in this order, so "--self-test --snapshot <url>" runs the
// self-test. A --snapshot value that did not parse leaves snapshotUrl empty, and the launch falls
// through to Interactive.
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
        // Every argument after the program, flags and their values included, is offered to
        // parseUrl. Only results that have a scheme and are not local files are kept, so a file
        // path is never opened as a link.
        if (url && !url->scheme().isEmpty() && !url->isLocalFile())
            urls << *url;
    }
    return urls;
}

} // namespace Tavlo
