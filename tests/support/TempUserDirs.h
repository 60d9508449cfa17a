#pragma once

#include <QByteArray>
#include <QHash>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

namespace Tavlo::Test {

// Points the XDG folders (config, data, cache, runtime) at a fresh temporary
// folder for as long as it lives, so a test never touches the user's real
// settings, and so child processes can be given the same folders.
class TempUserDirs final
{
public:
    TempUserDirs();
    ~TempUserDirs();
    TempUserDirs(const TempUserDirs &) = delete;
    TempUserDirs &operator=(const TempUserDirs &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString root() const { return m_dir.path(); }
    QString configHome() const { return root() + QStringLiteral("/config"); }
    QString dataHome() const { return root() + QStringLiteral("/data"); }
    QString cacheHome() const { return root() + QStringLiteral("/cache"); }
    QString runtimeDir() const { return root() + QStringLiteral("/runtime"); }

    // Tavlo's settings file under these folders.
    QString settingsFile() const { return configHome() + QStringLiteral("/tavlo/settings.json"); }

    // The current environment with these folders set, for QProcess.
    QProcessEnvironment processEnvironment() const;

private:
    QTemporaryDir m_dir;
    QHash<QByteArray, std::optional<QByteArray>> m_saved;
};

} // namespace Tavlo::Test
