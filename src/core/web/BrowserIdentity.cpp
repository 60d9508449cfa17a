/*
 * Derives everything a page is told about the browser from the engine's Chromium version and the
 * CPU name, and formats it for headers and for a script. fromEngine builds a BrowserIdentity once:
 * the major version seeds the grease brand, which fixes both brand lists, and the CPU name gives
 * the architecture and bitness hints. brandHeader and quoted turn a brand list into a Sec-CH-UA
 * value, acceptLanguages turns the desktop's languages into the Accept-Language list, and
 * identityScript serialises the identity into the JSON config of the script that runs before a
 * page's own.
 */
#include "core/web/BrowserIdentity.h"

#include "core/app/AppInfo.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>

namespace Tavlo::Web {

namespace {

// Chromium's "grease" brand for a major version: a brand name with
// characters that parsers trip over, at a place in the list that changes
// with the version, so that servers cannot rely on the list's exact form.
// Chromium's own algorithm, seeded with the major version, so the list is
// the one Chromium of that version sends.
Brand greaseBrand(int seed, bool full)
{
    // The seed picks the first character and seed + 1 the second: for major 122, 122 % 11 = 1 and
    // 123 % 11 = 2 give '(' and ':', so the name is "Not(A:Brand".
    static constexpr std::array<char, 11> chars{' ', '(', ':', '-', '.', '/', ')', ';', '=', '?', '_'};
    static constexpr std::array<const char *, 3> versions{"8", "99", "24"};
    const QString name = QStringLiteral("Not") + QChar::fromLatin1(chars[size_t(seed) % chars.size()]) +
                         QChar(u'A') + QChar::fromLatin1(chars[size_t(seed + 1) % chars.size()]) +
                         QStringLiteral("Brand");
    // For 122, 122 % 3 = 2 picks "24"; the full list gets the same number with ".0.0.0" added.
    // fromEngine passes a positive major or 0, so the size_t casts never see a negative seed.
    QString version = QString::fromLatin1(versions[size_t(seed) % versions.size()]);
    if (full)
        version += QStringLiteral(".0.0.0");
    return {name, version};
}

// Chromium's list without a product brand of its own: two entries, the grease
// brand first for even versions.
QList<Brand> brandList(int seed, const Brand &chromium, bool full)
{
    const Brand grease = greaseBrand(seed, full);
    // For 122 the grease brand comes first; for 123 Chromium does.
    if (seed % 2 == 0)
        return {grease, chromium};
    return {chromium, grease};
}

QString architectureHint(const QString &cpu)
{
    // Any name starting with "arm" or "aarch" ("arm64", "aarch64", "armv7l") reports "arm"; every
    // other name reports "x86".
    if (cpu.startsWith(QLatin1String("arm")) || cpu.startsWith(QLatin1String("aarch")))
        return QStringLiteral("arm");
    return QStringLiteral("x86");
}

QString bitnessHint(const QString &cpu)
{
    static const QStringList thirtyTwo{QStringLiteral("i386"), QStringLiteral("x86"), QStringLiteral("arm"),
                                       QStringLiteral("mips"), QStringLiteral("power")};
    // Exact, case-sensitive matches only: "i386" and "arm" give "32", while "x86_64", "arm64" or
    // an empty name give "64".
    return thirtyTwo.contains(cpu) ? QStringLiteral("32") : QStringLiteral("64");
}

// The form the script's brands() reads: one {brand, version} object per entry, in list order.
QJsonArray brandsJson(const QList<Brand> &brands)
{
    QJsonArray list;
    for (const Brand &brand : brands)
        list.append(
            QJsonObject{{QStringLiteral("brand"), brand.name}, {QStringLiteral("version"), brand.version}});
    return list;
}

} // namespace

BrowserIdentity BrowserIdentity::fromEngine(const QString &chromiumVersion, const QString &cpuArchitecture)
{
    BrowserIdentity identity;
    const QStringList parts = chromiumVersion.trimmed().split(u'.');
    bool ok = false;
    const int major = parts.value(0).toInt(&ok);
    identity.majorVersion = ok && major > 0 ? QString::number(major) : QStringLiteral("0");
    identity.fullVersion =
        ok && major > 0 ? chromiumVersion.trimmed() : identity.majorVersion + QStringLiteral(".0.0.0");
    const int seed = identity.majorVersion.toInt();
    // Chromium reduced its User-Agent header to the major version and, on
    // Linux, one fixed system text whatever the machine.
    identity.userAgent =
        QStringLiteral("Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
                       "Chrome/") +
        identity.majorVersion + QStringLiteral(".0.0.0 Safari/537.36");
    identity.brands = brandList(seed, {QStringLiteral("Chromium"), identity.majorVersion}, false);
    identity.fullVersionList = brandList(seed, {QStringLiteral("Chromium"), identity.fullVersion}, true);
    identity.architecture = architectureHint(cpuArchitecture);
    identity.bitness = bitnessHint(cpuArchitecture);
    return identity;
}

QString BrowserIdentity::quoted(const QString &value)
{
    QString escaped = value;
    // Backslashes are doubled before quotes are escaped; the other order would double the
    // backslash just put before each quote. a"b becomes "a\"b".
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'"', QStringLiteral("\\\""));
    return QChar(u'"') + escaped + QChar(u'"');
}

QString BrowserIdentity::brandHeader(const QList<Brand> &brands)
{
    QStringList items;
    for (const Brand &brand : brands)
        items << quoted(brand.name) + QStringLiteral(";v=") + quoted(brand.version);
    return items.join(QStringLiteral(", "));
}

bool isGoogleAccountsHost(const QString &host)
{
    // An exact host match, ignoring case; subdomains of the accounts host do not match.
    return host.compare(QLatin1String(AppInfo::AccountsHost), Qt::CaseInsensitive) == 0;
}

QStringList acceptLanguages(const QStringList &uiLanguages)
{
    QStringList tags;
    for (QString tag : uiLanguages) {
        // Qt's underscores ("de_DE") become the hyphens of language tags.
        tag = tag.trimmed().replace(u'_', u'-');
        // "C" and "POSIX" name no language.
        if (tag.isEmpty() || tag == QLatin1String("C") || tag == QLatin1String("POSIX"))
            continue;
        // Qt adds forms with the script ("de-Latn-DE"); browsers send none.
        QStringList parts = tag.split(u'-');
        // Only a four-letter second part of a tag with three or more parts is taken for a script:
        // "de-Latn-DE" becomes "de-DE", while the two-part "zh-Hant" is kept.
        if (parts.size() > 2 && parts.at(1).size() == 4)
            parts.removeAt(1);
        tags << parts.join(u'-');
    }
    // Appended even when the list already has it; the duplicate is dropped below, and this entry
    // keeps the result non-empty.
    tags << QStringLiteral("en-US");
    QStringList out;
    // Traced: ["en_GB", "en"] gives tags en-GB, en, en-US and out en-GB, en, en-US. "en" is not
    // added after en-GB because it comes later anyway, nor after en-US because out already holds
    // it.
    for (qsizetype i = 0; i < tags.size(); ++i) {
        const QString &tag = tags.at(i);
        if (!out.contains(tag, Qt::CaseInsensitive))
            out << tag;
        // The part before the first hyphen; for a tag without one it is the tag itself, and the
        // base != tag test then adds nothing.
        const QString base = tag.section(u'-', 0, 0);
        bool laterAnyway = false;
        for (qsizetype j = i + 1; j < tags.size(); ++j)
            laterAnyway = laterAnyway || tags.at(j).compare(base, Qt::CaseInsensitive) == 0;
        if (base != tag && !laterAnyway && !out.contains(base, Qt::CaseInsensitive))
            out << base;
    }
    return out;
}

// Picture-in-picture is removed in every case. On the accounts host with accountsAsFirefox the
// navigator getters return the Firefox values and the script stops before any hints; otherwise it
// does nothing more unless config carries hints.
QString identityScript(const BrowserIdentity &identity, bool engineHasClientHints, bool accountsAsFirefox)
{
    QJsonObject config{
        {QStringLiteral("accountsHost"), QString::fromLatin1(AppInfo::AccountsHost)},
        {QStringLiteral("accountsAsFirefox"), accountsAsFirefox},
        {QStringLiteral("firefox"), QString::fromLatin1(GoogleAccountsUserAgent)},
    };
    // Without hints the script leaves an engine's own userAgentData untouched. With them,
    // getHighEntropyValues always resolves to brands, mobile and platform plus each asked name it
    // knows; unknown names are ignored and fullVersionList is built only when asked.
    if (!engineHasClientHints) {
        config.insert(QStringLiteral("hints"),
                      QJsonObject{
                          {QStringLiteral("brands"), brandsJson(identity.brands)},
                          {QStringLiteral("fullVersionList"), brandsJson(identity.fullVersionList)},
                          {QStringLiteral("mobile"), identity.mobile},
                          {QStringLiteral("platform"), identity.platform},
                          {QStringLiteral("platformVersion"), identity.platformVersion},
                          {QStringLiteral("architecture"), identity.architecture},
                          {QStringLiteral("bitness"), identity.bitness},
                          {QStringLiteral("model"), QString()},
                          {QStringLiteral("uaFullVersion"), identity.fullVersion},
                          {QStringLiteral("wow64"), false},
                      });
    }
    // Compact JSON is a valid JavaScript object literal, so it is spliced in as the value of
    // config, with its strings already escaped inside their literals.
    const QString json = QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Compact));
    // The getters go on the prototypes, where the engine keeps its own, so
    // that the page finds them where it would look for the engine's.
    return QStringLiteral(R"JS((function () {
'use strict';
var config = )JS") +
           json + QStringLiteral(R"JS(;
function getter(target, name, get) {
  try { Object.defineProperty(target, name, {configurable: true, enumerable: true, get: get}); } catch (e) {}
}
// Picture-in-picture: the engine would open a window that Tavlo has no
// page for, so the page is not offered it.
[[window, 'documentPictureInPicture'], [window, 'DocumentPictureInPicture'],
 [window, 'PictureInPictureWindow'], [window, 'PictureInPictureEvent'],
 [Document.prototype, 'pictureInPictureEnabled'], [Document.prototype, 'pictureInPictureElement'],
 [Document.prototype, 'exitPictureInPicture'], [HTMLVideoElement.prototype, 'requestPictureInPicture'],
 [HTMLVideoElement.prototype, 'disablePictureInPicture']].forEach(function (p) {
  try { delete p[0][p[1]]; } catch (e) {}
});
if (config.accountsAsFirefox && location.hostname === config.accountsHost) {
  getter(Navigator.prototype, 'userAgent', function () { return config.firefox; });
  getter(Navigator.prototype, 'appVersion', function () { return '5.0 (X11)'; });
  getter(Navigator.prototype, 'vendor', function () { return ''; });
  getter(Navigator.prototype, 'platform', function () { return 'Linux x86_64'; });
  try { delete Navigator.prototype.userAgentData; } catch (e) {}
  return;
}
var hints = config.hints;
if (!hints) return;
function brands(list) {
  return Object.freeze(list.map(function (b) { return Object.freeze({brand: b.brand, version: b.version}); }));
}
function lowEntropy() {
  return {brands: brands(hints.brands), mobile: hints.mobile, platform: hints.platform};
}
var data = (typeof NavigatorUAData === 'function') ? NavigatorUAData.prototype : null;
var target = data || {};
getter(target, 'brands', function () { return brands(hints.brands); });
getter(target, 'mobile', function () { return hints.mobile; });
getter(target, 'platform', function () { return hints.platform; });
var high = {
  architecture: hints.architecture, bitness: hints.bitness, model: hints.model,
  platformVersion: hints.platformVersion, uaFullVersion: hints.uaFullVersion, wow64: hints.wow64,
  fullVersionList: null
};
Object.defineProperty(target, 'getHighEntropyValues', {configurable: true, writable: true, value: function (asked) {
  var out = lowEntropy();
  (Array.isArray(asked) ? asked : []).forEach(function (name) {
    if (name === 'fullVersionList') out.fullVersionList = brands(hints.fullVersionList);
    else if (Object.prototype.hasOwnProperty.call(high, name)) out[name] = high[name];
  });
  return Promise.resolve(out);
}});
Object.defineProperty(target, 'toJSON', {configurable: true, writable: true, value: function () { return lowEntropy(); }});
if (!data) {
  var object = Object.create(target);
  getter(Navigator.prototype, 'userAgentData', function () { return object; });
}
})();)JS");
}

} // namespace Tavlo::Web
