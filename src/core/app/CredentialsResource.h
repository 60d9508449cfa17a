#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace Tavlo {

// The optional "GoogleCredentials" resource: an XML property list whose root
// dictionary holds "GOOGLE_CLIENT_ID" and "GOOGLE_CLIENT_SECRET". Packagers
// install it into the application's data folder; Tavlo never ships one.
namespace CredentialsResource {

inline constexpr char ClientIdKey[] = "GOOGLE_CLIENT_ID";
inline constexpr char ClientSecretKey[] = "GOOGLE_CLIENT_SECRET";
inline constexpr char FileName[] = "GoogleCredentials.plist";

// Folders searched, in order: $XDG_DATA_HOME/tavlo, each $XDG_DATA_DIRS/tavlo,
// then ../share/tavlo beside the executable, then the install prefix's.
QStringList searchPaths();

// The resource file in use, or an empty string when there is none.
QString path();

// The key's value when the file exists, parses as a dictionary, and the value
// is a non-empty string. Reads the file anew on every call.
std::optional<QString> resourceCredential(const QString &key);

} // namespace CredentialsResource

// Reading and writing the XML property-list form. Only string members are
// kept; members of other types are left out of the result. What is written
// reads back exactly, carriage returns included; text that the format cannot
// hold at all (most control characters) is refused, never altered.
namespace PropertyList {
std::optional<QMap<QString, QString>> readStringDictionary(const QString &filePath, QString *error = nullptr);
std::optional<QByteArray> toXml(const QMap<QString, QString> &dictionary, QString *error = nullptr);
bool writeStringDictionary(const QString &filePath, const QMap<QString, QString> &dictionary,
                           QString *error = nullptr);
} // namespace PropertyList

} // namespace Tavlo
