#include "core/web/ComponentExtension.h"

namespace Tavlo::Web {

const QString &componentExtensionBlockScript()
{
    // chrome.runtime is an accessor the engine defines on window.chrome;
    // deleting it is enough where it is configurable, otherwise it is
    // shadowed by an undefined value.
    static const QString script = QStringLiteral(R"JS((function () {
  var c = window.chrome;
  if (!c || !('runtime' in c)) return;
  try { delete c.runtime; } catch (e) {}
  if ('runtime' in c) {
    try { Object.defineProperty(c, 'runtime', {value: undefined, configurable: true}); } catch (e) {}
  }
})();)JS");
    return script;
}

} // namespace Tavlo::Web
