/*
 * Turns WebEngine permission requests into PagePermissionRequest values, passes each one to the
 * caller's decide callback, and answers the engine with a grant or a denial, notifying granted
 * afterwards. One of two builds is chosen at compile time. From Qt 6.8 it uses the
 * permissionRequested signal and QWebEnginePermission objects; before that it uses
 * featurePermissionRequested and setFeaturePermission on the page. keepPermissionAnswers picks the
 * profile's persistent store, and forgetPermissionAnswers resets every stored answer; both do
 * nothing before 6.8.
 */
#include "gui/web/PagePermissions.h"

#include <QWebEnginePage>
#include <QWebEngineProfile>

namespace Tavlo {

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)

namespace {
// Camera and microphone flags follow the capture type, and desktop capture leaves both false but
// still counts as media capture. Any other type, such as notifications, returns only the origin
// with all three flags false.
PagePermissionRequest requestOf(const QWebEnginePermission &permission)
{
    using Type = QWebEnginePermission::PermissionType;
    PagePermissionRequest request{permission.origin()};
    switch (permission.permissionType()) {
    case Type::MediaAudioCapture:
        request.microphone = true;
        break;
    case Type::MediaVideoCapture:
        request.camera = true;
        break;
    case Type::MediaAudioVideoCapture:
        request.camera = request.microphone = true;
        break;
    case Type::DesktopVideoCapture:
    case Type::DesktopAudioVideoCapture:
        break;
    default:
        return request;
    }
    request.mediaCapture = true;
    return request;
}
} // namespace

void answerPermissionRequests(QWebEnginePage &page, std::function<bool(const PagePermissionRequest &)> decide,
                              std::function<void(const PagePermissionRequest &)> granted)
{
    // The page is the connection's context, so the lambda is disconnected when the page is
    // destroyed. The moved-in callbacks live as long as the connection does.
    QObject::connect(
        &page, &QWebEnginePage::permissionRequested, &page,
        [decide = std::move(decide), granted = std::move(granted)](const QWebEnginePermission &permission) {
            const PagePermissionRequest request = requestOf(permission);
            // decide is called unchecked and must be set; granted may be left empty.
            if (!decide(request)) {
                permission.deny();
                return;
            }
            permission.grant();
            // granted hears of a request only after grant() has been called, and never for a
            // denial.
            if (granted)
                granted(request);
        });
}

void keepPermissionAnswers(QWebEngineProfile &profile)
{
    // An off-the-record profile keeps its answers in memory only, so nothing about it reaches the
    // disk.
    profile.setPersistentPermissionsPolicy(profile.isOffTheRecord()
                                               ? QWebEngineProfile::PersistentPermissionsPolicy::StoreInMemory
                                               : QWebEngineProfile::PersistentPermissionsPolicy::StoreOnDisk);
}

void forgetPermissionAnswers(QWebEngineProfile &profile)
{
    // The list is taken whole before any reset, so each permission is visited once.
    const QList<QWebEnginePermission> kept = profile.listAllPermissions();
    for (const QWebEnginePermission &permission : kept)
        permission.reset();
}

#else

namespace {
// Same mapping as the 6.8 build, applied to the older Feature enum.
PagePermissionRequest requestOf(const QUrl &origin, QWebEnginePage::Feature feature)
{
    PagePermissionRequest request{origin};
    switch (feature) {
    case QWebEnginePage::MediaAudioCapture:
        request.microphone = true;
        break;
    case QWebEnginePage::MediaVideoCapture:
        request.camera = true;
        break;
    case QWebEnginePage::MediaAudioVideoCapture:
        request.camera = request.microphone = true;
        break;
    case QWebEnginePage::DesktopVideoCapture:
    case QWebEnginePage::DesktopAudioVideoCapture:
        break;
    default:
        return request;
    }
    request.mediaCapture = true;
    return request;
}
} // namespace

void answerPermissionRequests(QWebEnginePage &page, std::function<bool(const PagePermissionRequest &)> decide,
                              std::function<void(const PagePermissionRequest &)> granted)
{
    // The lambda needs the page to answer through setFeaturePermission. Because the page is also
    // the connection context, the pointer is never used after the page is gone.
    QWebEnginePage *asking = &page;
    QObject::connect(&page, &QWebEnginePage::featurePermissionRequested, &page,
                     [asking, decide = std::move(decide),
                      granted = std::move(granted)](const QUrl &origin, QWebEnginePage::Feature feature) {
                         const PagePermissionRequest request = requestOf(origin, feature);
                         const bool grant = decide(request);
                         // Every request gets an explicit answer, either granted by the user or
                         // denied by the user, so the page is never left waiting.
                         asking->setFeaturePermission(origin, feature,
                                                      grant ? QWebEnginePage::PermissionGrantedByUser
                                                            : QWebEnginePage::PermissionDeniedByUser);
                         if (grant && granted)
                             granted(request);
                     });
}

// Qt before 6.8 keeps no permission answers.
void keepPermissionAnswers(QWebEngineProfile &) {}
void forgetPermissionAnswers(QWebEngineProfile &) {}

#endif

} // namespace Tavlo
