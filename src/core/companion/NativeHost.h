#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QStringList>
#include <QUrl>

#include <cstdio>
#include <optional>
#include <variant>

namespace Tavlo::NativeHost {

// The companion reaches Tavlo through the browsers' native messaging: the
// browser starts this program with the extension's address (Chromium family)
// or the manifest's path and the extension's id (Firefox), writes one
// length-prefixed JSON message to its standard input and reads one back.
inline constexpr char HostName[] = "app.tavlo.tavlo";
inline constexpr char FirefoxExtensionId[] = "companion@tavlo.app";
// For starting the host by hand (and in tests).
inline constexpr char HostFlag[] = "--native-messaging-host";

// A request is one small JSON object; anything larger is refused unread.
inline constexpr quint32 MaxRequestBytes = 16 * 1024;
inline constexpr qsizetype MaxUrlBytes = 8 * 1024;

// Whether these arguments (program path first) are a browser starting the host.
bool isHostLaunch(const QStringList &arguments);
bool isHostLaunch(int argc, char *argv[]);

// The meeting link a request asks Tavlo to open, or a short reason why it is
// refused. A request is {"type": "open", "url": "<meeting link>"}; other
// members are ignored. Only links to a meeting on the meeting host are
// taken; user name, password and fragment are dropped.
std::variant<QUrl, QString> meetingFromRequest(const QByteArray &body);

// The link's meeting URL when it is exactly a meeting link (web scheme, the
// meeting host, the code as the whole path, any query), without credentials
// or fragment.
std::optional<QUrl> meetingLink(const QString &text);

// Reads one message: the body, or a reason when the stream ends early or the
// message is too large (then it is not read).
std::variant<QByteArray, QString> readMessage(std::FILE *in);
// A message as the browser reads it: length in native byte order, then the body.
QByteArray frame(const QJsonObject &message);

// Runs the host: answers one request and returns the exit status.
int run(int argc, char *argv[]);

} // namespace Tavlo::NativeHost
