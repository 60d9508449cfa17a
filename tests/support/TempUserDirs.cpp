/*
 * For as long as it lives, points the four XDG folder variables at new folders inside a temporary
 * directory. The constructor first saves each variable's current value, or that it was unset. It
 * then creates the folders and sets the variables. The destructor puts every variable back,
 * unsetting the ones that were unset before. processEnvironment hands the same four paths to child
 * processes.
 */
#include "support/TempUserDirs.h"

#include <QDir>
#include <QFile>

namespace Tavlo::Test {
namespace {
const char *const Variables[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"};
}

TempUserDirs::TempUserDirs()
{
    for (const char *name : Variables)
        m_saved.insert(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);

    // Index i pairs each folder with Variables[i], so the two lists must stay in the same order.
    const QString folders[] = {configHome(), dataHome(), cacheHome(), runtimeDir()};
    for (int i = 0; i < 4; ++i) {
        QDir().mkpath(folders[i]);
        qputenv(Variables[i], QFile::encodeName(folders[i]));
    }
    // The runtime folder is made readable, writable and enterable by its owner alone.
    QFile::setPermissions(runtimeDir(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TempUserDirs::~TempUserDirs()
{
    for (auto it = m_saved.cbegin(); it != m_saved.cend(); ++it) {
        if (it.value())
            qputenv(it.key().constData(), *it.value());
        else
            qunsetenv(it.key().constData());
    }
}

QProcessEnvironment TempUserDirs::processEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome());
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cacheHome());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
    return env;
}

} // namespace Tavlo::Test
