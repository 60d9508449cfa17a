/*
 * Answers one native-messaging request from the browser extension and exits. run() reads a
 * length-prefixed message from standard input, turns it into a meeting link through
 * meetingFromRequest() and meetingLink(), and passes the link to a running Tavlo by handOver(),
 * starting one when none listens. Each outcome becomes one JSON answer, framed by frame() and
 * written by write(); a refused message or request exits with status 1, any hand-over with status
 * 0, whatever its answer says.
 */
#include "core/companion/NativeHost.h"

#include "core/app/AppInfo.h"
#include "core/app/MeetRouter.h"
#include "core/app/SingleInstance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <cstring>

Q_LOGGING_CATEGORY(lcHost, "tavlo.companion.host")

namespace Tavlo::NativeHost {
namespace {

// A Tavlo that is just starting gets this long to take the link (the web
// engine's first start on a cold disk is the slow part).
constexpr int StartTimeoutMs = 30000;
constexpr int AnswerTimeoutMs = 5000;

// The answer shape the extension reads on any failure: {"ok": false, "error": reason}.
QJsonObject failure(const QString &reason)
{
    return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), reason}};
}

// fread may return fewer bytes than asked, so the loop keeps reading until size bytes arrive; a
// return of zero (end of stream or read error) means the message can never be completed.
bool readExactly(std::FILE *in, char *data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const size_t n = std::fread(data + done, 1, size - done, in);
        if (n == 0)
            return false;
        done += n;
    }
    return true;
}

// The flush matters: the browser waits for the reply on the pipe, and without it the answer could
// sit in the stdio buffer.
void write(const QJsonObject &message)
{
    const QByteArray bytes = frame(message);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

// Starts Tavlo on its own, detached from the browser: its standard streams
// must not be the browser's pipe, and it must outlive this host.
bool startTavlo()
{
    QProcess process;
    process.setProgram(QCoreApplication::applicationFilePath());
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!process.startDetached(&pid)) {
        qCWarning(lcHost, "could not start Tavlo: %s", qUtf8Printable(process.errorString()));
        return false;
    }
    qCInfo(lcHost, "started Tavlo (process %lld) for a link from the browser", static_cast<long long>(pid));
    return true;
}

// NoInstance leaves the switch and falls to the final answer, which handOver() also gives when the
// start deadline runs out.
QJsonObject answerFor(SingleInstance::HandOver result)
{
    switch (result) {
    case SingleInstance::HandOver::Taken:
        return {{QStringLiteral("ok"), true}};
    case SingleInstance::HandOver::Refused:
        return failure(QStringLiteral("Tavlo could not open this link"));
    case SingleInstance::HandOver::NoAnswer:
        return failure(QStringLiteral("Tavlo did not answer"));
    case SingleInstance::HandOver::NoInstance:
        break;
    }
    return failure(QStringLiteral("Tavlo did not start"));
}

// With no instance, a new one is started and the hand-over retried every 50 ms until one answers
// or StartTimeoutMs passes; the deadline is checked only between attempts, so the last attempt can
// run past it.
QJsonObject handOver(const QUrl &meeting)
{
    auto result = SingleInstance::handOverConfirmed(meeting, AnswerTimeoutMs);
    if (result != SingleInstance::HandOver::NoInstance)
        return answerFor(result);
    if (!startTavlo())
        return failure(QStringLiteral("Tavlo could not be started"));
    // Wait until the new Tavlo listens; it then routes the link like any
    // other handed-over one.
    const QDeadlineTimer deadline(StartTimeoutMs);
    while (!deadline.hasExpired()) {
        result = SingleInstance::handOverConfirmed(meeting, AnswerTimeoutMs);
        if (result != SingleInstance::HandOver::NoInstance)
            return answerFor(result);
        QThread::msleep(50);
    }
    return answerFor(SingleInstance::HandOver::NoInstance);
}

} // namespace

bool isHostLaunch(const QStringList &arguments)
{
    if (arguments.size() < 2)
        return false;
    const QString &first = arguments.at(1);
    if (first == QLatin1String(HostFlag) || first.startsWith(u"chrome-extension://"))
        return true;
    return arguments.size() >= 3 && first.endsWith(u".json") &&
           arguments.at(2) == QLatin1String(FirefoxExtensionId);
}

bool isHostLaunch(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc && i < 3; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return isHostLaunch(arguments);
}

std::optional<QUrl> meetingLink(const QString &text)
{
    if (text.isEmpty() || text.size() > MaxUrlBytes)
        return std::nullopt;
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != u"https" && scheme != u"http")
        return std::nullopt;
    if (url.host().toLower() != QLatin1String(AppInfo::MeetHost))
        return std::nullopt;
    // An explicit port is allowed only when it is the scheme's default, e.g. ":443" on https; it
    // is dropped below so the link comes out in one form.
    if (url.port() != -1 && url.port() != (scheme == u"https" ? 443 : 80))
        return std::nullopt;
    // The fully encoded path must be exactly three dash-separated groups of three or four ASCII
    // letters, with an optional trailing slash: "/abc-defg-hij" passes, "/abc-defg" and a
    // percent-encoded letter such as "/%61bc-defg-hij" do not.
    static const QRegularExpression meetingPath(
        QStringLiteral("^/[a-zA-Z]{3,4}-[a-zA-Z]{3,4}-[a-zA-Z]{3,4}/?$"));
    if (!meetingPath.match(url.path(QUrl::FullyEncoded)).hasMatch())
        return std::nullopt;
    url.setFragment(QString());
    url.setPort(-1);
    return MeetRouter::withoutCredentials(url);
}

// The size check repeats readMessage()'s limit for callers that pass a body directly. The first
// check to fail names the reason; a "type" that is missing or not a string reads as empty and
// gives "unknown request".
std::variant<QUrl, QString> meetingFromRequest(const QByteArray &body)
{
    if (body.size() > qsizetype(MaxRequestBytes))
        return QStringLiteral("message too large");
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return QStringLiteral("not a JSON object");
    const QJsonObject request = document.object();
    if (request.value(u"type").toString() != u"open")
        return QStringLiteral("unknown request");
    const QJsonValue url = request.value(u"url");
    if (!url.isString())
        return QStringLiteral("no link");
    if (const auto meeting = meetingLink(url.toString()))
        return *meeting;
    return QStringLiteral("not a meeting link");
}

std::variant<QByteArray, QString> readMessage(std::FILE *in)
{
    quint32 length = 0;
    char header[sizeof length];
    if (!readExactly(in, header, sizeof header))
        return QStringLiteral("no message");
    std::memcpy(&length, header, sizeof length);
    // A too-large message is refused before its body is read, so the body stays unread on the
    // stream.
    if (length > MaxRequestBytes)
        return QStringLiteral("message too large");
    QByteArray body(qsizetype(length), Qt::Uninitialized);
    // A zero length gives an empty body, which meetingFromRequest() then refuses as not a JSON
    // object.
    if (length > 0 && !readExactly(in, body.data(), length))
        return QStringLiteral("message cut short");
    return body;
}

// For example {"ok":true} is 11 bytes of compact JSON, so on a little-endian machine the frame
// starts with the bytes 0B 00 00 00.
QByteArray frame(const QJsonObject &message)
{
    const QByteArray body = QJsonDocument(message).toJson(QJsonDocument::Compact);
    const auto length = quint32(body.size());
    QByteArray bytes(sizeof length, Qt::Uninitialized);
    std::memcpy(bytes.data(), &length, sizeof length);
    return bytes + body;
}

int run(int argc, char *argv[])
{
    // The application object must exist before startTavlo() asks for applicationFilePath().
    QCoreApplication application(argc, argv);
    const auto message = readMessage(stdin);
    if (const auto *reason = std::get_if<QString>(&message)) {
        qCWarning(lcHost, "refused a message from the browser: %s", qUtf8Printable(*reason));
        write(failure(*reason));
        return 1;
    }
    const auto request = meetingFromRequest(std::get<QByteArray>(message));
    if (const auto *reason = std::get_if<QString>(&request)) {
        qCWarning(lcHost, "refused a request from the browser: %s", qUtf8Printable(*reason));
        write(failure(*reason));
        return 1;
    }
    write(handOver(std::get<QUrl>(request)));
    return 0;
}

} // namespace Tavlo::NativeHost
