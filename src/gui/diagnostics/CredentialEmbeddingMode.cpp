/*
 * Starts a credential embedding on the event loop, parented to the application object. Its
 * finished report becomes one line on standard output and the process exit status.
 */
#include "core/app/SettingsStore.h"
#include "core/diagnostics/CredentialEmbedding.h"
#include "core/keychain/KeychainStore.h"
#include "gui/diagnostics/DiagnosticModes.h"

#include <QCoreApplication>

#include <cstdio>

namespace Tavlo::Diagnostics {

void runCredentialEmbedding(const QString &path)
{
    auto *embedding =
        new CredentialEmbedding(KeychainStore::instance(), SettingsStore::instance(), path,
                                CredentialEmbedding::DefaultTimeout, QCoreApplication::instance());
    QObject::connect(embedding, &CredentialEmbedding::finished, embedding,
                     [](const QString &line, int status) {
                         const QByteArray text = line.toUtf8() + '\n';
                         std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
                         std::fflush(stdout);
                         // Flushed first so the line is written before the event loop hands back
                         // the status.
                         QCoreApplication::exit(status);
                     });
    embedding->start();
}

} // namespace Tavlo::Diagnostics
