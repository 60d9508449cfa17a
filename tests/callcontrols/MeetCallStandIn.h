#pragma once

#include <QByteArray>

namespace Tavlo::Test {

// A page that behaves like Meet's call controls: a microphone and a camera
// button labelled with what pressing them does ("Turn off microphone" while
// it is on), Meet's shortcuts Ctrl+D and Ctrl+E on the document, and a
// "Leave call" control that ends the call (its controls go away). With
// inCall false it is the page before joining: the same buttons, no "Leave
// call". window.viaKeys counts the changes the shortcuts made.
inline QByteArray meetCallStandIn(bool inCall)
{
    QByteArray html = R"(<!doctype html><html><head><title>Meeting</title></head><body>
<div id="controls">
<button id="mic" aria-label="Turn off microphone">Mic</button>
<button id="cam" aria-label="Turn off camera">Cam</button>
)";
    if (inCall)
        html += R"(<button id="leave" aria-label="Leave call">Leave</button>
)";
    html += R"(</div><p id="left" hidden>You left the meeting</p>
<script>
window.viaKeys = 0;
function toggle(id, what) {
  var b = document.getElementById(id);
  var on = b.getAttribute('aria-label').indexOf('Turn off') === 0;
  b.setAttribute('aria-label', (on ? 'Turn on ' : 'Turn off ') + what);
}
document.getElementById('mic').onclick = function () { toggle('mic', 'microphone'); };
document.getElementById('cam').onclick = function () { toggle('cam', 'camera'); };
var leave = document.getElementById('leave');
if (leave) leave.onclick = function () {
  document.getElementById('controls').remove();
  document.getElementById('left').hidden = false;
};
document.addEventListener('keydown', function (e) {
  if (!e.ctrlKey || e.altKey || e.shiftKey || !document.getElementById('controls')) return;
  var key = (e.key || '').toLowerCase();
  if (key === 'd' || e.code === 'KeyD') { toggle('mic', 'microphone'); window.viaKeys++; e.preventDefault(); }
  else if (key === 'e' || e.code === 'KeyE') { toggle('cam', 'camera'); window.viaKeys++; e.preventDefault(); }
});
</script></body></html>)";
    return html;
}

} // namespace Tavlo::Test
