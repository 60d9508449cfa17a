#include "core/web/MediaAnswers.h"

#include "core/app/AppInfo.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace Tavlo::Web::MediaAnswers {

namespace {

// The answers stay on the engine's own PermissionStatus (its name, onchange
// and listeners, instanceof PermissionStatus); only its state reads
// "granted". A query the engine rejects stays rejected, and the camera's
// pan-tilt-zoom, a permission of its own that nothing records, is the
// engine's to answer.
constexpr char ScriptSource[] = R"JS((function () {
  var allowed = @ALLOWED@;
  if (self.origin !== @ORIGIN@) return;
  var P = self.Permissions;
  if (!P || !P.prototype || typeof P.prototype.query !== 'function') return;
  var engineQuery = P.prototype.query;
  var methods = {
    query(descriptor) {
      var name, ptz;
      try {
        name = descriptor && descriptor.name;
        ptz = descriptor && descriptor.panTiltZoom;
      } catch (e) { return engineQuery.apply(this, arguments); }
      var answer = engineQuery.apply(this, arguments);
      if ((name !== 'camera' && name !== 'microphone') || allowed[name] !== true || ptz) return answer;
      return answer.then(function (status) {
        try {
          Object.defineProperty(status, 'state', {
            configurable: true, enumerable: true, get: function () { return 'granted'; } });
        } catch (e) {}
        return status;
      });
    }
  };
  Object.defineProperty(P.prototype, 'query',
                        {value: methods.query, writable: true, enumerable: true, configurable: true});
})();)JS";

// A JSON string is a JavaScript string literal.
QString jsString(const QString &text)
{
    const QByteArray quoted = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(quoted.mid(1, quoted.size() - 2));
}

} // namespace

QString meetingOrigin()
{
    return QStringLiteral("https://") + QLatin1String(AppInfo::MeetHost);
}

bool isMeetingOrigin(const QUrl &origin)
{
    return origin.isValid() && origin.scheme() == QLatin1String("https") &&
           origin.host().compare(QLatin1String(AppInfo::MeetHost), Qt::CaseInsensitive) == 0 &&
           origin.port(443) == 443 && origin.userInfo().isEmpty();
}

QString queryScript(bool cameraAllowed, bool microphoneAllowed)
{
    // Only booleans and the fixed origin are written into the script.
    const QJsonObject allowed{{QStringLiteral("camera"), cameraAllowed},
                              {QStringLiteral("microphone"), microphoneAllowed}};
    QString source = QString::fromUtf8(ScriptSource);
    source.replace(QLatin1String("@ALLOWED@"),
                   QString::fromUtf8(QJsonDocument(allowed).toJson(QJsonDocument::Compact)));
    source.replace(QLatin1String("@ORIGIN@"), jsString(meetingOrigin()));
    return source;
}

} // namespace Tavlo::Web::MediaAnswers
