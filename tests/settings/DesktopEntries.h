#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>

namespace Tavlo::Test {

// XDG data folders of a test's own, holding real desktop entries. GLib reads
// XDG_DATA_HOME and XDG_DATA_DIRS once per process, so a test sets them up
// (with install()) before anything asks GIO about applications, and then
// only adds and removes entries.
class DesktopEntries final
{
public:
    DesktopEntries()
    {
        QDir().mkpath(userApplications());
        QDir().mkpath(systemApplications());
        QDir().mkpath(flatpakApplications());
        QDir().mkpath(bin());
        QDir().mkpath(records());
    }

    bool isValid() const { return m_root.isValid(); }

    // Points the process at these folders: the user's, a distribution's and
    // a Flatpak export folder, in that order.
    void install() const
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_root.filePath(QStringLiteral("home"))));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(m_root.filePath(QStringLiteral("usr/share")) + u':' +
                                                   m_root.filePath(QStringLiteral("flatpak/exports/share"))));
    }

    QString userApplications() const { return m_root.filePath(QStringLiteral("home/applications")); }
    QString systemApplications() const { return m_root.filePath(QStringLiteral("usr/share/applications")); }
    QString flatpakApplications() const
    {
        return m_root.filePath(QStringLiteral("flatpak/exports/share/applications"));
    }
    QString bin() const { return m_root.filePath(QStringLiteral("bin")); }
    QString records() const { return m_root.filePath(QStringLiteral("records")); }

    // A program that writes its arguments, one a line, to records/<name>.
    QString recordingProgram(const QString &name) const
    {
        const QString path = bin() + u'/' + name;
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            QTextStream out(&file);
            out << "#!/bin/sh\n"
                << "out=\"" << records() << '/' << name << "\"\n"
                << "printf '%s\\n' \"$@\" > \"$out.tmp\" && mv \"$out.tmp\" \"$out\"\n";
        }
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                            QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                            QFileDevice::ExeOther);
        return path;
    }

    // What the recording program was started with; empty until it ran.
    QStringList recorded(const QString &name) const
    {
        QFile file(records() + u'/' + name);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    // Writes an application entry; extra lines go into its group.
    static bool writeEntry(const QString &folder, const QString &desktopId, const QString &name,
                           const QString &exec, const QStringList &extra = {})
    {
        QFile file(folder + u'/' + desktopId);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        QTextStream out(&file);
        out << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << exec << '\n';
        for (const QString &line : extra)
            out << line << '\n';
        return true;
    }

private:
    QTemporaryDir m_root;
};

} // namespace Tavlo::Test
