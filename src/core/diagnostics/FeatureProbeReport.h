#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <optional>

// What the "--self-test" probe prints, kept apart from the web engine so the
// wording can be checked without one.
namespace Tavlo::Diagnostics::FeatureProbe {

inline constexpr int PollDelayMs = 4000;
inline constexpr int TimeoutMs = 25000;
inline constexpr int WindowWidth = 800;
inline constexpr int WindowHeight = 600;

// Camera and microphone authorization, numbered as the report expects.
enum class Authorization : int
{
    NotDetermined = 0,
    Restricted = 1,
    Denied = 2,
    Authorized = 3
};

// The tiny page the probe loads and the address it pretends to come from: a
// secure origin on a host that never resolves, so nothing leaves the machine.
QString pageHtml();
QUrl baseUrl();

// The script whose result is the report's key lines.
QString featureScript();
// The feature keys in the order the finish report prints them.
QStringList finishKeyOrder();
// The same keys in the order the poll report prints them.
QStringList pollKeyOrder();

// The web engine hands back no error for a throwing script, so the probe
// evaluates its script inside this guard, which returns either
// { value: <result> } or { error: <message> }.
QString guardedScript(const QString &script);

struct ScriptOutcome
{
    QVariant value;
    std::optional<QString> error;

    // Reads the result of a guardedScript() evaluation.
    static ScriptOutcome fromGuardedResult(const QVariant &result);
};

struct MediaInventory
{
    QStringList videoDevices;
    QStringList audioDevices;
    int cameraAuthorization = int(Authorization::NotDetermined);
    int microphoneAuthorization = int(Authorization::NotDetermined);
};

QString authorizationName(int status);
// A script value as text: strings as they are, booleans as 1 or 0.
QString valueText(const QVariant &value);
// An address as printed after "url=": its absolute form, or "nil".
QString urlText(const QUrl &url);

QString loadingLine();
QString startLine(const QUrl &currentUrl);
QString failLine(const QString &errorDescription);
QString finishLine(const QUrl &currentUrl);
QString pollLine(const QUrl &currentUrl, bool loading);
QString timeoutLine(const QUrl &currentUrl, bool loading, const QString &title);

QStringList deviceLines(const MediaInventory &media);
// The report after a finished load: printed as one group.
QStringList finishReport(const ScriptOutcome &outcome, const MediaInventory &media);
// The report at the poll: printed line by line.
QStringList pollReport(const ScriptOutcome &outcome, const MediaInventory &media);

} // namespace Tavlo::Diagnostics::FeatureProbe

namespace Tavlo::Diagnostics {

// Writes each line and a line feed to standard output as UTF-8, then flushes,
// so a reader sees whole groups as soon as they are decided.
void printLines(const QStringList &lines);

} // namespace Tavlo::Diagnostics
