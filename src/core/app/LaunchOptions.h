#pragma once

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

    // The process's whole argument list, program path included.
    static LaunchOptions parse(const QStringList &arguments);

    bool isDiagnostic() const { return mode() != Mode::Interactive; }
    // The diagnostic mode that runs; the first match in this order wins:
    // reminder test, credential embedding, self-test, snapshot.
    Mode mode() const;
};

// The arguments (program path excluded) that are absolute URLs, in order;
// these are handed to the running instance.
QList<QUrl> urlArguments(const QStringList &arguments);

} // namespace Tavlo
