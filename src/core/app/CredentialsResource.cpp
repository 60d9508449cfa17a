/*
 * Reads and writes string dictionaries in the XML property-list form, and uses that reader to
 * fetch the packager's OAuth credentials. readStringDictionary expects plist and then dict as the
 * first two elements and keeps only key/string pairs. toXml refuses text that XML cannot hold and
 * writes carriage returns as references, so the output reads back unchanged; writeStringDictionary
 * puts that output into an owner-only file through QSaveFile. The credential lookup finds the file
 * through DataFiles and rereads it on each call, keeping nothing between calls.
 */
#include "core/app/CredentialsResource.h"

#include "core/app/DataFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>

namespace Tavlo {

namespace PropertyList {

std::optional<QMap<QString, QString>> readStringDictionary(const QString &filePath, QString *error)
{
    // Every failure goes through this lambda. It sets the error text only when the caller passed a
    // pointer, and it always yields nullopt.
    auto fail = [error](const QString &why) -> std::optional<QMap<QString, QString>> {
        if (error)
            *error = why;
        return std::nullopt;
    };

    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());

    QXmlStreamReader xml(&file);
    if (!xml.readNextStartElement() || xml.name() != u"plist")
        return fail(QStringLiteral("not a property list"));
    if (!xml.readNextStartElement() || xml.name() != u"dict")
        return fail(QStringLiteral("the root is not a dictionary"));

    QMap<QString, QString> result;
    // readNextStartElement returns false at the end of the dict or on an error, which ends the
    // loop. Each pass consumes one key and the element after it. Values other than string are
    // skipped whole, nested dicts included, so later keys are still found. A repeated key keeps
    // its last string value, because insert replaces the earlier one.
    while (xml.readNextStartElement()) {
        if (xml.name() != u"key")
            return fail(QStringLiteral("malformed dictionary"));
        const QString key = xml.readElementText();
        if (!xml.readNextStartElement())
            return fail(QStringLiteral("a key without a value"));
        if (xml.name() == u"string")
            result.insert(key, xml.readElementText());
        else
            xml.skipCurrentElement();
    }
    // The loop also stops on a parse error, so this check tells a broken or truncated file apart
    // from a complete dictionary.
    if (xml.hasError())
        return fail(xml.errorString());
    return result;
}

namespace {

// The characters XML 1.0 can hold in any form, escaped or not.
bool isXmlCharacter(char32_t c)
{
    // Most C0 control characters, such as 0x1, fail this test, and so do 0xFFFE and 0xFFFF.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

bool holdsOnlyXmlCharacters(const QString &text)
{
    // Converting to code points first lets a character above 0xFFFF, stored as a surrogate pair,
    // be checked as one value against the 0x10000–0x10FFFF range.
    const QList<uint> characters = text.toUcs4();
    return std::all_of(characters.cbegin(), characters.cend(),
                       [](uint c) { return isXmlCharacter(char32_t(c)); });
}

// Writes text so that a reader gets back exactly these characters: a
// carriage return written as it is would be read back as a line feed.
void writeExactText(QXmlStreamWriter &xml, const QString &text)
{
    // start marks the first character not yet written. For "a\rb" this writes "a", then &#13;,
    // then "b" after the loop.
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != u'\r')
            continue;
        xml.writeCharacters(text.mid(start, i - start));
        // A character reference is not subject to the line-end normalisation that readers apply to
        // raw carriage returns, so the reader gets U+000D back.
        xml.writeEntityReference(QStringLiteral("#13"));
        start = i + 1;
    }
    xml.writeCharacters(text.mid(start));
}

void writeExactElement(QXmlStreamWriter &xml, const QString &name, const QString &text)
{
    xml.writeStartElement(name);
    writeExactText(xml, text);
    xml.writeEndElement();
}

} // namespace

std::optional<QByteArray> toXml(const QMap<QString, QString> &dictionary, QString *error)
{
    // A character the format cannot hold would be dropped or replaced; a
    // file that reads back as something else than was written is worse than
    // no file.
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it) {
        // Checked before any output, so a refused dictionary produces no partial document.
        if (!holdsOnlyXmlCharacters(it.key()) || !holdsOnlyXmlCharacters(it.value())) {
            if (error)
                *error = QStringLiteral("a member holds characters that a property list cannot hold");
            return std::nullopt;
        }
    }

    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    // A negative indent means tabs, here one per level. Auto-formatting adds whitespace between
    // elements only, so key and string texts stay exact.
    xml.setAutoFormattingIndent(-1);
    xml.writeStartDocument();
    xml.writeDTD(QStringLiteral("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"));
    xml.writeStartElement(QStringLiteral("plist"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    xml.writeStartElement(QStringLiteral("dict"));
    // QMap iterates in key order, so the same dictionary always gives the same bytes.
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it) {
        writeExactElement(xml, QStringLiteral("key"), it.key());
        writeExactElement(xml, QStringLiteral("string"), it.value());
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    if (xml.hasError()) {
        if (error)
            *error = QStringLiteral("the property list could not be encoded");
        return std::nullopt;
    }
    return out;
}

bool writeStringDictionary(const QString &filePath, const QMap<QString, QString> &dictionary, QString *error)
{
    const std::optional<QByteArray> xml = toXml(dictionary, error);
    if (!xml)
        return false;
    // QSaveFile writes to a temporary file and replaces filePath only on commit, so a failed write
    // leaves any earlier file as it was.
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // The file holds a client secret: readable by its owner only.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(*xml);
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace PropertyList

namespace CredentialsResource {

QStringList searchPaths()
{
    return DataFiles::folders();
}

QString path()
{
    return DataFiles::locate(QLatin1String(FileName));
}

std::optional<QString> resourceCredential(const QString &key)
{
    // path() is empty when no search folder holds the file. A missing file, an unparsable file, a
    // missing key and an empty value all give nullopt, so callers cannot tell them apart.
    const QString file = path();
    if (file.isEmpty())
        return std::nullopt;
    const auto dictionary = PropertyList::readStringDictionary(file);
    if (!dictionary)
        return std::nullopt;
    const QString value = dictionary->value(key);
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

} // namespace CredentialsResource
} // namespace Tavlo
