/*
 * Builds the ordered list of folders that Tavlo's data files may live in, and finds the first
 * folder that holds a given file; both are worked out anew on every call.
 */
#include "core/app/DataFiles.h"

#include "BuildConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace Tavlo::DataFiles {

QStringList folders()
{
    QStringList found;
    for (const QString &dataDir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        found << dataDir + QStringLiteral("/tavlo");
    // The executable's folder is known only once a QCoreApplication exists; before that, the
    // ../share/tavlo entry is left out.
    if (QCoreApplication::instance())
        found << QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/tavlo"));
    found << QString::fromUtf8(BuildConfig::DataInstallDir);
    // removeDuplicates keeps the first occurrence, so a prefix that is also an XDG data folder is
    // searched once, at its earlier place.
    found.removeDuplicates();
    return found;
}

QString locate(const QString &relativePath)
{
    for (const QString &folder : folders()) {
        const QString candidate = folder + u'/' + relativePath;
        // isFile excludes directories and paths that do not exist.
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return {};
}

} // namespace Tavlo::DataFiles
