#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QUrl>
#include <QVersionNumber>

#include <optional>

namespace Tavlo {

// One release announced by the update feed (format: docs/updates.md).
struct UpdateItem
{
    QString version;
    QVersionNumber versionNumber;
    QUrl downloadPage;
    QString downloadPageText; // as published, which is what was signed
    QByteArray signature;     // raw Ed25519 signature of signedMessage()

    // The bytes the publisher signs: "tavlo-update\n" <version> "\n"
    // <download page URL> "\n", in UTF-8.
    QByteArray signedMessage() const;
    static QByteArray signedMessage(const QString &version, const QString &downloadPage);
};

struct UpdateFeed
{
    QList<UpdateItem> items;
    // Why items were left out, one line each (malformed fields).
    QStringList problems;

    // Reads the feed's JSON text. Nothing when the text is not a feed at all;
    // items with a malformed field are left out and named in problems.
    static std::optional<UpdateFeed> parse(const QByteArray &json, QString *error = nullptr);
};

} // namespace Tavlo

Q_DECLARE_METATYPE(Tavlo::UpdateItem)
