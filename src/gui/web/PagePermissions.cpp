#include "gui/web/PagePermissions.h"

#include <QWebEnginePage>
#include <QWebEngineProfile>

namespace Tavlo {

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)

namespace {
bool isMediaCapture(QWebEnginePermission::PermissionType type)
{
    switch (type) {
    case QWebEnginePermission::PermissionType::MediaAudioCapture:
    case QWebEnginePermission::PermissionType::MediaVideoCapture:
    case QWebEnginePermission::PermissionType::MediaAudioVideoCapture:
    case QWebEnginePermission::PermissionType::DesktopVideoCapture:
    case QWebEnginePermission::PermissionType::DesktopAudioVideoCapture:
        return true;
    default:
        return false;
    }
}
} // namespace

void answerPermissionRequests(QWebEnginePage &page, std::function<bool(const PagePermissionRequest &)> decide)
{
    QObject::connect(&page, &QWebEnginePage::permissionRequested, &page,
                     [decide = std::move(decide)](const QWebEnginePermission &permission) {
                         if (decide({permission.origin(), isMediaCapture(permission.permissionType())}))
                             permission.grant();
                         else
                             permission.deny();
                     });
}

void keepPermissionAnswers(QWebEngineProfile &profile)
{
    profile.setPersistentPermissionsPolicy(profile.isOffTheRecord()
                                               ? QWebEngineProfile::PersistentPermissionsPolicy::StoreInMemory
                                               : QWebEngineProfile::PersistentPermissionsPolicy::StoreOnDisk);
}

void forgetPermissionAnswers(QWebEngineProfile &profile)
{
    const QList<QWebEnginePermission> kept = profile.listAllPermissions();
    for (const QWebEnginePermission &permission : kept)
        permission.reset();
}

#else

namespace {
bool isMediaCapture(QWebEnginePage::Feature feature)
{
    switch (feature) {
    case QWebEnginePage::MediaAudioCapture:
    case QWebEnginePage::MediaVideoCapture:
    case QWebEnginePage::MediaAudioVideoCapture:
    case QWebEnginePage::DesktopVideoCapture:
    case QWebEnginePage::DesktopAudioVideoCapture:
        return true;
    default:
        return false;
    }
}
} // namespace

void answerPermissionRequests(QWebEnginePage &page, std::function<bool(const PagePermissionRequest &)> decide)
{
    QWebEnginePage *asking = &page;
    QObject::connect(
        &page, &QWebEnginePage::featurePermissionRequested, &page,
        [asking, decide = std::move(decide)](const QUrl &origin, QWebEnginePage::Feature feature) {
            const bool grant = decide({origin, isMediaCapture(feature)});
            asking->setFeaturePermission(origin, feature,
                                         grant ? QWebEnginePage::PermissionGrantedByUser
                                               : QWebEnginePage::PermissionDeniedByUser);
        });
}

// Qt before 6.8 keeps no permission answers.
void keepPermissionAnswers(QWebEngineProfile &) {}
void forgetPermissionAnswers(QWebEngineProfile &) {}

#endif

} // namespace Tavlo
