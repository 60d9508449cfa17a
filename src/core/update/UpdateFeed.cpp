/*
 * Parses the update feed's JSON into UpdateItems and builds the exact bytes that each item's
 * signature covers. parse rejects the whole text only when it is not JSON or has no top-level
 * "items" array. Otherwise each element is checked on its own: a bad one is dropped and described
 * in problems, while the others are kept. Signatures are only decoded here; verifying them is left
 * to the caller.
 */
#include "core/update/UpdateFeed.h"

#include "core/update/UpdateSignature.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace Tavlo {

QByteArray UpdateItem::signedMessage() const
{
    return signedMessage(version, downloadPageText);
}

QByteArray UpdateItem::signedMessage(const QString &version, const QString &downloadPage)
{
    // The page text is signed as published, not re-serialised from QUrl, so URL normalisation
    // cannot change the signed bytes. E.g. version "1.4" gives "tavlo-update\n1.4\n" followed by
    // the page and a final newline.
    return QByteArrayLiteral("tavlo-update\n") + version.toUtf8() + '\n' + downloadPage.toUtf8() + '\n';
}

std::optional<UpdateFeed> UpdateFeed::parse(const QByteArray &json, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (error)
            *error = QStringLiteral("not JSON: ") + parseError.errorString();
        return std::nullopt;
    }
    if (!document.isObject() || !document.object().value(QLatin1String("items")).isArray()) {
        if (error)
            *error = QStringLiteral("no \"items\" array");
        return std::nullopt;
    }

    UpdateFeed feed;
    const QJsonArray items = document.object().value(QLatin1String("items")).toArray();
    for (qsizetype i = 0; i < items.size(); ++i) {
        // An element that is not an object becomes an empty object, and missing or non-string
        // fields read as empty, so such an item fails the version check below.
        const QJsonObject object = items.at(i).toObject();
        const QString version = object.value(QLatin1String("version")).toString();
        const QString page = object.value(QLatin1String("downloadPage")).toString();
        const QString signature = object.value(QLatin1String("signature")).toString();
        const auto problem = [&](const QString &why) {
            // i is the element's position in the JSON array, so the numbering also counts the
            // items that were dropped.
            feed.problems.append(QStringLiteral("item %1: %2").arg(i).arg(why));
        };

        qsizetype suffix = 0;
        const QVersionNumber number = QVersionNumber::fromString(version, &suffix);
        // suffix is where parsing stopped, so trailing text is rejected: "1.4-beta" parses as 1.4
        // with suffix 3, which is not its length 8, and the item is dropped.
        if (version.isEmpty() || number.isNull() || suffix != version.size()) {
            problem(QStringLiteral("no usable \"version\""));
            continue;
        }
        const QUrl url(page, QUrl::StrictMode);
        if (!url.isValid() ||
            (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")) ||
            url.host().isEmpty()) {
            // Only a web page is ever opened, whatever the feed says.
            problem(QStringLiteral("\"downloadPage\" is not an http(s) URL"));
            continue;
        }
        const auto decoded =
            QByteArray::fromBase64Encoding(signature.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || decoded.decoded.size() != UpdateSignature::SignatureBytes) {
            problem(QStringLiteral("no usable \"signature\""));
            continue;
        }
        feed.items.append(UpdateItem{version, number, url, page, decoded.decoded});
    }
    // An empty items array yields a feed with no items and no problems.
    return feed;
}

} // namespace Tavlo
