#pragma once

#include "core/app/CallCommand.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace Tavlo {

// What the launch arguments ask for. A flag counts when an argument equals it
// exactly; a flag with a value takes the argument right after its first
// occurrence, and has no value when it is the last argument.
struct LaunchOptions
{
    enum class Mode
    {
        Interactive,
        ReminderTest,
        EmbedCredentials,
        SelfTest,
        Snapshot
    };

    bool reminderTest = false;
    std::optional<QString> embedCredentialsPath;
    bool selfTest = false;
    std::optional<QUrl> snapshotUrl;
    std::optional<QString> outPath;
    // "--help" or "-h", "--version": answered before anything else starts.
    bool help = false;
    bool version = false;
    // "--toggle-microphone", "--toggle-camera" or "--leave-call": handed to
    // the running Tavlo before anything else starts (the first one counts).
    std::optional<CallCommand> callCommand;
    // One line for each argument the run does not use although it looks
    // meant for Tavlo: an unknown option, a flag without a usable value.
    QStringList ignored;

    // The process's whole argument list, program path included. Arguments
    // after "--webEngineArgs" belong to the web engine.
    static LaunchOptions parse(const QStringList &arguments);

    bool isDiagnostic() const { return mode() != Mode::Interactive; }
    // The diagnostic mode that runs; the first match in this order wins:
    // reminder test, credential embedding, self-test, snapshot.
    Mode mode() const;
};

// The arguments (program path excluded) that are absolute URLs, in order;
// these are handed to the running instance.
QList<QUrl> urlArguments(const QStringList &arguments);

// What "--help" and "--version" print.
QString helpText();
QString versionText();

// Answers "--help" and "--version" on standard output and returns the exit
// status (0); otherwise returns nothing. Takes main()'s arguments and needs
// no application object, so it works without a display.
std::optional<int> answerInformationRequest(int argc, char *argv[]);

// Hands a call command among main()'s arguments to the running Tavlo and
// returns the exit status (CallCommandExit…), after one line on standard
// error unless it was carried out; otherwise returns nothing. Needs no
// application object and no display.
std::optional<int> handOverCallCommand(int argc, char *argv[]);

} // namespace Tavlo
