/*
 * Writes the current client ID and the keychain's client secret to m_destination and reports the
 * outcome as one line and an exit status through finished(). start() arms the time-out, waits for
 * secret seeding, then reads the keychain; writeFile() and the timer race to call finish(), and
 * m_done lets only the first one count.
 */
#include "core/diagnostics/CredentialEmbedding.h"

#include "core/app/CredentialsResource.h"
#include "core/app/SettingsStore.h"
#include "core/calendar/CalendarRequests.h"
#include "core/calendar/GoogleCalendarService.h"
#include "core/keychain/KeychainStore.h"

#include <QLoggingCategory>
#include <QMap>

Q_LOGGING_CATEGORY(lcEmbedding, "tavlo.embed")

namespace Tavlo {

CredentialEmbedding::CredentialEmbedding(KeychainStore &keychain, SettingsStore &settings,
                                         QString destination, std::chrono::milliseconds timeout,
                                         QObject *parent)
    : QObject(parent), m_keychain(keychain), m_settings(settings), m_destination(std::move(destination))
{
    m_timeout.setSingleShot(true);
    m_timeout.setTimerType(Qt::PreciseTimer);
    m_timeout.setInterval(timeout);
    connect(&m_timeout, &QTimer::timeout, this, [this] { finish(timeoutLine(), StatusTimedOut); });
}

QString CredentialEmbedding::timeoutLine()
{
    return QStringLiteral("EMBED_TIMEOUT (keychain read still pending — check for a trust prompt)");
}

void CredentialEmbedding::start()
{
    // The timer starts before the seeding wait, so the time-out covers both that wait and the
    // keychain read.
    m_timeout.start();
    // Start-up may still be copying the resource's secret into the keychain;
    // read only after that, or a first run would report no secret.
    GoogleCalendarService::afterClientSecretSeeding(this, [this] {
        m_keychain.get(
            QString::fromLatin1(GoogleCalendarService::ClientSecretAccount), this,
            [this](const std::optional<QString> &secret) { writeFile(secret.value_or(QString())); });
    });
}

void CredentialEmbedding::writeFile(const QString &secret)
{
    // A keychain answer that arrives after the time-out writes no file.
    if (m_done)
        return;
    const QString clientID = m_settings.googleClientID();
    QMap<QString, QString> dictionary;
    // Empty values are left out of the dictionary rather than written as empty strings.
    if (!clientID.isEmpty())
        dictionary.insert(QString::fromLatin1(CredentialsResource::ClientIdKey), clientID);
    if (!secret.isEmpty())
        dictionary.insert(QString::fromLatin1(CredentialsResource::ClientSecretKey), secret);

    QString error;
    if (!PropertyList::writeStringDictionary(m_destination, dictionary, &error)) {
        // No report line: the time-out ends the run. The log says why.
        qCWarning(lcEmbedding, "could not write the credentials file: %ls", qUtf16Printable(error));
        // Returning without finish() leaves the timer running, so the run ends with
        // StatusTimedOut.
        return;
    }
    const qsizetype idLength = CalendarRequests::characterCount(clientID);
    const qsizetype secretLength = CalendarRequests::characterCount(secret);
    const QString line =
        QStringLiteral("EMBEDDED idLen=%1 secretLen=%2 dest=").arg(idLength).arg(secretLength) +
        m_destination;
    // Both values must be present for StatusComplete; e.g. a client ID with no secret gives
    // secretLen=0 and StatusIncomplete (4).
    finish(line, idLength > 0 && secretLength > 0 ? StatusComplete : StatusIncomplete);
}

void CredentialEmbedding::finish(const QString &line, int exitStatus)
{
    if (m_done)
        return;
    m_done = true;
    m_timeout.stop();
    Q_EMIT finished(line, exitStatus);
}

} // namespace Tavlo
