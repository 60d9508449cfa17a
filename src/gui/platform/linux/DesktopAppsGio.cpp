// GIO's headers name a struct member "signals", which Qt defines as a macro.
#pragma push_macro("signals")
#undef signals
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#pragma pop_macro("signals")

#include "gui/platform/DesktopApps.h"

#include <QLoggingCategory>

#include <memory>

Q_LOGGING_CATEGORY(lcDesktopApps, "tavlo.desktopapps")

namespace Tavlo {
namespace {

struct GObjectDeleter
{
    void operator()(gpointer object) const
    {
        if (object)
            g_object_unref(object);
    }
};
using DesktopAppInfoPtr = std::unique_ptr<GDesktopAppInfo, GObjectDeleter>;

DesktopAppInfoPtr lookUp(const QString &desktopId)
{
    return DesktopAppInfoPtr(g_desktop_app_info_new(desktopId.toUtf8().constData()));
}

// Desktop entries through GIO: it keeps the XDG application folders indexed
// (watching them for changes), honours the shadowing of one entry by another
// of the same ID, and expands the Exec line's field codes.
class DesktopAppsGio final : public DesktopApps
{
public:
    bool isInstalled(const QString &desktopId) override
    {
        const DesktopAppInfoPtr info = lookUp(desktopId);
        if (!info || g_desktop_app_info_get_is_hidden(info.get()))
            return false;
        // An entry left behind by a program that is gone is no installation.
        const char *executable = g_app_info_get_executable(G_APP_INFO(info.get()));
        if (!executable || !*executable)
            return false;
        gchar *found = g_find_program_in_path(executable);
        const bool present = found != nullptr;
        g_free(found);
        return present;
    }

    bool launch(const QString &desktopId, const QList<QUrl> &urls) override
    {
        if (!isInstalled(desktopId))
            return false;
        const DesktopAppInfoPtr info = lookUp(desktopId);
        if (!info)
            return false;

        QList<QByteArray> texts;
        texts.reserve(urls.size());
        for (const QUrl &url : urls)
            texts.append(url.toString(QUrl::FullyEncoded).toUtf8());
        GList *list = nullptr;
        for (const QByteArray &text : texts)
            list = g_list_append(list, const_cast<char *>(text.constData()));

        GError *error = nullptr;
        const gboolean started = g_app_info_launch_uris(G_APP_INFO(info.get()), list, nullptr, &error);
        g_list_free(list);
        if (!started) {
            qCWarning(lcDesktopApps, "could not start %s: %s", qUtf8Printable(desktopId),
                      error ? error->message : "unknown error");
            g_clear_error(&error);
            return false;
        }
        return true;
    }
};

} // namespace

DesktopApps &DesktopApps::shared()
{
    static DesktopAppsGio apps;
    return apps;
}

} // namespace Tavlo
