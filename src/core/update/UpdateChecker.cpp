/*
 * Polls a JSON update feed over HTTP(S) and announces the newest correctly signed release above
 * the running version. start arms a one-shot first check and then the repeating timer; each check
 * runs checkNow, which sends one GET and keeps its reply in m_reply, and then handleReply, which
 * hands the body to evaluate. m_reply also serves as the busy flag, so a check asked for while one
 * is running is dropped, not queued. m_announced remembers the versions already signalled, so each
 * version is announced once per checker.
 */
#include "core/update/UpdateChecker.h"

#include "core/update/UpdateSignature.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>

Q_LOGGING_CATEGORY(lcUpdate, "tavlo.update")

namespace Tavlo {
namespace {
constexpr int TransferTimeoutMs = 30000;
} // namespace

// The feed URL is parsed strictly. A public key that does not decode becomes an empty array, which
// verify rejects for its size, so no item can be announced.
UpdateChecker::UpdateChecker(UpdateConfiguration configuration, QVersionNumber currentVersion,
                             QObject *parent)
    : QObject(parent), m_feedUrl(configuration.feedUrl, QUrl::StrictMode),
      m_publicKey(UpdateSignature::decodePublicKey(configuration.publicKey).value_or(QByteArray())),
      m_currentVersion(std::move(currentVersion)), m_network(new QNetworkAccessManager(this))
{
    m_timer.setTimerType(Qt::VeryCoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &UpdateChecker::checkNow);
}

UpdateChecker::~UpdateChecker()
{
    // The reply is detached before the abort so that its finished signal cannot run handleReply on
    // an object being destroyed.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void UpdateChecker::start(std::chrono::milliseconds firstCheckDelay, std::chrono::milliseconds interval)
{
    // The repeating timer starts only after the first check, so each interval is counted from that
    // first check.
    QTimer::singleShot(firstCheckDelay, this, [this, interval] {
        checkNow();
        m_timer.start(interval);
    });
}

void UpdateChecker::checkNow()
{
    // A check that is still in flight makes this call do nothing.
    if (m_reply)
        return;
    QNetworkRequest request(m_feedUrl);
    request.setTransferTimeout(TransferTimeoutMs);
    // An https feed is never followed to an http address, and AlwaysNetwork bypasses the cache so
    // each check sees the current feed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
        // The m_reply test skips replies that handleReply has already taken over. Aborting ends
        // the reply with an error, which handleReply then logs.
        if (received > MaximumFeedBytes && m_reply) {
            qCWarning(lcUpdate, "update feed is larger than %lld bytes; ignoring it",
                      static_cast<long long>(MaximumFeedBytes));
            m_reply->abort();
        }
    });
    connect(m_reply, &QNetworkReply::finished, this, &UpdateChecker::handleReply);
}

void UpdateChecker::handleReply()
{
    QNetworkReply *reply = m_reply;
    // m_reply is cleared first so that a later checkNow may start a new request; deleteLater keeps
    // the reply usable for the rest of this function.
    m_reply = nullptr;
    reply->deleteLater();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError) {
        qCWarning(lcUpdate, "update feed could not be read: %ls", qUtf16Printable(reply->errorString()));
    } else if (status != 200) {
        qCWarning(lcUpdate, "update feed answered HTTP %d", status);
    } else {
        // One byte past the limit is read so that evaluate can tell a body exactly at the limit
        // from a larger one.
        evaluate(reply->read(MaximumFeedBytes + 1));
    }
    // Emitted on every path, including failures and feeds with nothing new.
    Q_EMIT checkFinished();
}

void UpdateChecker::evaluate(const QByteArray &body)
{
    if (body.size() > MaximumFeedBytes) {
        qCWarning(lcUpdate, "update feed is larger than %lld bytes; ignoring it",
                  static_cast<long long>(MaximumFeedBytes));
        return;
    }
    QString error;
    const std::optional<UpdateFeed> feed = UpdateFeed::parse(body, &error);
    if (!feed) {
        qCWarning(lcUpdate, "update feed is unusable: %ls", qUtf16Printable(error));
        return;
    }
    for (const QString &problem : feed->problems)
        qCWarning(lcUpdate, "update feed %ls; ignoring it", qUtf16Printable(problem));

    const UpdateItem *newest = nullptr;
    for (const UpdateItem &item : feed->items) {
        // Items that are not newer than the running version are skipped before any signature is
        // checked.
        if (QVersionNumber::compare(item.versionNumber, m_currentVersion) <= 0)
            continue;
        if (!UpdateSignature::verify(m_publicKey, item.signedMessage(), item.signature)) {
            qCWarning(lcUpdate, "update %ls ignored: its signature does not verify",
                      qUtf16Printable(item.version));
            continue;
        }
        // Keeps the highest verified version, and on equal versions the earlier item. E.g. running
        // 1.2 with items 1.3 (valid), 1.4 (bad signature) and 1.3.1 (valid) yields 1.3.1.
        if (!newest || QVersionNumber::compare(item.versionNumber, newest->versionNumber) > 0)
            newest = &item;
    }
    // Once a version has been announced, later checks stay silent about it. newest points into
    // feed->items, which lives until this function returns.
    if (!newest || m_announced.contains(newest->versionNumber))
        return;
    m_announced.append(newest->versionNumber);
    qCInfo(lcUpdate, "update %ls is available", qUtf16Printable(newest->version));
    Q_EMIT updateAvailable(*newest);
}

} // namespace Tavlo
