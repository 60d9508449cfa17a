#include "core/keychain/QtKeychainBackend.h"

#include "core/keychain/KeychainLog.h"

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace Tavlo {
namespace {

struct JobOutcome
{
    bool answered = false;
    QKeychain::Error error = QKeychain::OtherError;
    QString errorText;
    QByteArray data;
};

// libsecret delivers its answers through the thread's GLib main context,
// which Qt's GLib event dispatcher iterates. Without it the jobs could never
// finish, so say so once instead of timing out silently.
void checkEventDispatcher()
{
    static const bool checked = [] {
        QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
        if (!dispatcher || !dispatcher->inherits("QEventDispatcherGlib"))
            qCWarning(lcKeychain,
                      "the keychain thread has no GLib event loop; Secret Service calls may not finish");
        return true;
    }();
    Q_UNUSED(checked);
}

// Runs one job to its end or to the call limit. The job deletes itself when
// it finishes; one that outlives the limit is left running (libsecret still
// holds a pointer to it) and its late answer is ignored.
JobOutcome runJob(QKeychain::Job *job, std::chrono::milliseconds limit, bool wantsData)
{
    checkEventDispatcher();
    JobOutcome outcome;
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job *finished) {
        outcome.answered = true;
        outcome.error = finished->error();
        outcome.errorText = finished->errorString();
        if (wantsData && outcome.error == QKeychain::NoError)
            outcome.data = static_cast<QKeychain::ReadPasswordJob *>(finished)->binaryData();
        loop.quit();
    });
    QTimer limitTimer;
    limitTimer.setSingleShot(true);
    QObject::connect(&limitTimer, &QTimer::timeout, &loop, &QEventLoop::quit);
    limitTimer.start(limit);
    job->start();
    loop.exec();
    return outcome;
}

template <typename JobType> JobType *makeJob(const QString &service, const QString &account)
{
    auto *job = new JobType(service);
    job->setAutoDelete(true);
    // Never fall back to a plain-text file when no keyring answers.
    job->setInsecureFallback(false);
    job->setKey(account);
    return job;
}

SecretBackend::Status report(const JobOutcome &outcome, const char *operation, const QString &account,
                             std::chrono::milliseconds limit)
{
    if (!outcome.answered) {
        qCWarning(lcKeychain, "keychain %s for \"%ls\" got no answer within %lld s", operation,
                  qUtf16Printable(account), static_cast<long long>(limit.count() / 1000));
        return SecretBackend::Status::Failed;
    }
    switch (outcome.error) {
    case QKeychain::NoError:
        return SecretBackend::Status::Ok;
    case QKeychain::EntryNotFound:
        return SecretBackend::Status::NotFound;
    default:
        // QtKeychain's error texts describe the failure, never the secret.
        qCWarning(lcKeychain, "keychain %s for \"%ls\" failed: %ls", operation, qUtf16Printable(account),
                  qUtf16Printable(outcome.errorText));
        return SecretBackend::Status::Failed;
    }
}

} // namespace

QtKeychainBackend::QtKeychainBackend(QString serviceName, std::chrono::milliseconds callLimit)
    : m_serviceName(std::move(serviceName)), m_callLimit(callLimit)
{}

SecretBackend::ReadResult QtKeychainBackend::read(const QString &account)
{
    auto *job = makeJob<QKeychain::ReadPasswordJob>(m_serviceName, account);
    JobOutcome outcome = runJob(job, m_callLimit, true);
    ReadResult result;
    result.status = report(outcome, "read", account, m_callLimit);
    if (result.status == Status::Ok)
        result.data = std::move(outcome.data);
    return result;
}

SecretBackend::Status QtKeychainBackend::write(const QString &account, const QString &value)
{
    auto *job = makeJob<QKeychain::WritePasswordJob>(m_serviceName, account);
    job->setTextData(value);
    return report(runJob(job, m_callLimit, false), "write", account, m_callLimit);
}

SecretBackend::Status QtKeychainBackend::remove(const QString &account)
{
    auto *job = makeJob<QKeychain::DeletePasswordJob>(m_serviceName, account);
    const Status status = report(runJob(job, m_callLimit, false), "delete", account, m_callLimit);
    return status == Status::NotFound ? Status::Ok : status;
}

} // namespace Tavlo
