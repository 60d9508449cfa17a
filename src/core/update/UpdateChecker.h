#pragma once

#include "core/update/UpdateConfiguration.h"
#include "core/update/UpdateFeed.h"

#include <QObject>
#include <QTimer>
#include <QVersionNumber>

#include <chrono>

class QNetworkAccessManager;
class QNetworkReply;

namespace Tavlo {

// Reads the update feed now and then and announces the newest release that
// is newer than the running version and carries a valid signature. It never
// downloads or runs anything: what it finds is only offered to the user.
class UpdateChecker final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateChecker)

public:
    static constexpr std::chrono::seconds DefaultFirstCheckDelay{10};
    static constexpr std::chrono::hours DefaultCheckInterval{24};
    static constexpr qint64 MaximumFeedBytes = 1024 * 1024;

    // The configuration must be one decideUpdater() accepts.
    UpdateChecker(UpdateConfiguration configuration, QVersionNumber currentVersion,
                  QObject *parent = nullptr);
    ~UpdateChecker() override;

    // Checks after the first delay, then at every interval.
    void start(std::chrono::milliseconds firstCheckDelay = DefaultFirstCheckDelay,
               std::chrono::milliseconds interval = DefaultCheckInterval);
    void checkNow();

    bool isChecking() const { return m_reply != nullptr; }
    QUrl feedUrl() const { return m_feedUrl; }

Q_SIGNALS:
    // A newer, correctly signed release; told once per version.
    void updateAvailable(const Tavlo::UpdateItem &item);
    // A check ended (found something or not, failed or not).
    void checkFinished();

private:
    void handleReply();
    void evaluate(const QByteArray &body);

    QUrl m_feedUrl;
    QByteArray m_publicKey;
    QVersionNumber m_currentVersion;
    QNetworkAccessManager *m_network = nullptr;
    QNetworkReply *m_reply = nullptr;
    QTimer m_timer;
    QList<QVersionNumber> m_announced;
};

} // namespace Tavlo
