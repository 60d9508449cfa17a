/*
 * Gives a web engine profile one browser identity, built once from the engine's Chromium version
 * and CPU architecture. applyBrowserIdentity sets the User-Agent and Accept-Language, fills the
 * engine's own client hints on Qt 6.8 and later, and keeps one request interceptor per profile. It
 * also replaces a script that runs when each document is created and shapes navigator from the
 * same identity. The interceptor adds the low-entropy hint headers on older engines. When the
 * Firefox switch is on, it changes requests to Google account hosts. Repeated calls find the
 * interceptor by object name and the script by name, and reuse or replace them.
 */
#include "gui/web/BrowserIdentityProfile.h"

#include <QLocale>
#include <QPointer>
#include <QSysInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestInterceptor>
#include <qtwebenginecoreglobal.h>

#include <atomic>

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QWebEngineClientHints>
#endif

namespace Tavlo {

namespace {

// Names by which a later call finds what an earlier one installed.
constexpr char IdentityScriptName[] = "tavlo-browser-identity";
constexpr char InterceptorName[] = "tavloIdentityInterceptor";

// Sets the headers the engine does not set itself. Runs for every request
// of the profile's pages; holds only values fixed when it was made.
class IdentityInterceptor final : public QWebEngineUrlRequestInterceptor
{
public:
    IdentityInterceptor(const Web::BrowserIdentity &identity, QObject *parent)
        : QWebEngineUrlRequestInterceptor(parent),
          m_brands(Web::BrowserIdentity::brandHeader(identity.brands).toLatin1()),
          m_mobile(identity.mobileHeader().toLatin1()),
          m_platform(Web::BrowserIdentity::quoted(identity.platform).toLatin1())
    {}

    // Only this flag changes after construction; a later applyBrowserIdentity reuses the
    // interceptor, so the header bytes stay as first built.
    void setGoogleAccountsAsFirefox(bool on) { m_accountsAsFirefox = on; }

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        const QUrl url = info.requestUrl();
        // Account hosts return early, so the Chromium hints below are never added to their
        // requests.
        if (m_accountsAsFirefox && Web::isGoogleAccountsHost(url.host())) {
            info.setHttpHeader("User-Agent", Web::GoogleAccountsUserAgent);
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
            // Firefox sends no client hints. The engine's own cannot be taken
            // out of a request here, only emptied, which leaves no version
            // that contradicts Firefox's.
            const QHash<QByteArray, QByteArray> headers = info.httpHeaders();
            for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
                // The key is lowered first, so Sec-CH-UA and every Sec-CH-UA-* header match
                // whatever their case.
                if (it.key().toLower().startsWith("sec-ch-ua"))
                    info.setHttpHeader(it.key(), QByteArray());
            }
#endif
            return;
        }
        // Chromium sends its low-entropy hints to secure origins only.
        if (!engineHasClientHints() && url.scheme() == QLatin1String("https")) {
            info.setHttpHeader("Sec-CH-UA", m_brands);
            info.setHttpHeader("Sec-CH-UA-Mobile", m_mobile);
            info.setHttpHeader("Sec-CH-UA-Platform", m_platform);
        }
    }

private:
    const QByteArray m_brands;
    const QByteArray m_mobile;
    const QByteArray m_platform;
    std::atomic<bool> m_accountsAsFirefox{false};
};

// Does nothing before Qt 6.8; there the interceptor and the script carry the hints.
void applyClientHints([[maybe_unused]] QWebEngineProfile &profile,
                      [[maybe_unused]] const Web::BrowserIdentity &identity)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QWebEngineClientHints *hints = profile.clientHints();
    hints->setAllClientHintsEnabled(true);
    hints->setPlatform(identity.platform);
    hints->setPlatformVersion(identity.platformVersion);
    hints->setArch(identity.architecture);
    hints->setBitness(identity.bitness);
    // The model is always empty and WOW64 always false, whatever the identity holds.
    hints->setModel(QString());
    hints->setIsMobile(identity.mobile);
    hints->setIsWow64(false);
    hints->setFullVersion(identity.fullVersion);
    QVariantMap versions;
    // A brand name listed twice keeps its last version, because insert replaces an existing key.
    for (const Web::Brand &brand : identity.fullVersionList)
        versions.insert(brand.name, brand.version);
    hints->setFullVersionList(versions);
#endif
}

} // namespace

const Web::BrowserIdentity &engineBrowserIdentity()
{
    // Built on the first call and shared by every profile for the rest of the process.
    static const Web::BrowserIdentity identity = Web::BrowserIdentity::fromEngine(
        QString::fromLatin1(qWebEngineChromiumVersion()), QSysInfo::currentCpuArchitecture());
    return identity;
}

bool engineHasClientHints()
{
    // Decided from the Qt headers at compile time, matching the #if checks above.
    return QT_VERSION >= QT_VERSION_CHECK(6, 8, 0);
}

void applyBrowserIdentity(QWebEngineProfile &profile, bool googleAccountsAsFirefox)
{
    const Web::BrowserIdentity &identity = engineBrowserIdentity();
    profile.setHttpUserAgent(identity.userAgent);
    profile.setHttpAcceptLanguage(Web::acceptLanguages(QLocale::system().uiLanguages()).join(u','));
    applyClientHints(profile, identity);

    const QString name = QString::fromLatin1(InterceptorName);
    // The cast relies on this name being given only to the IdentityInterceptor created below.
    auto *interceptor = static_cast<IdentityInterceptor *>(
        profile.findChild<QWebEngineUrlRequestInterceptor *>(name, Qt::FindDirectChildrenOnly));
    if (!interceptor) {
        interceptor = new IdentityInterceptor(identity, &profile);
        interceptor->setObjectName(name);
        profile.setUrlRequestInterceptor(interceptor);
    }
    // Runs on every call, so switching the setting updates the existing interceptor.
    interceptor->setGoogleAccountsAsFirefox(googleAccountsAsFirefox);

    QWebEngineScriptCollection *scripts = profile.scripts();
    // Every script of this name is removed first, so repeated calls leave exactly one.
    const QList<QWebEngineScript> old = scripts->find(QString::fromLatin1(IdentityScriptName));
    for (const QWebEngineScript &script : old)
        scripts->remove(script);
    QWebEngineScript script;
    script.setName(QString::fromLatin1(IdentityScriptName));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    // The page's own world: it is the page that reads navigator.
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    // The same flags as above reach the script, so navigator agrees with the headers.
    script.setSourceCode(Web::identityScript(identity, engineHasClientHints(), googleAccountsAsFirefox));
    scripts->insert(script);
}

} // namespace Tavlo
