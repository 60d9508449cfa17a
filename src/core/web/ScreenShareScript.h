#pragma once

#include <QString>
#include <QUrl>

namespace Tavlo::Web {

// The page script that gives Meet pages a screen share where the web engine
// cannot capture the screen itself (Wayland sessions with an engine built
// without the PipeWire capturer). It replaces
// navigator.mediaDevices.getDisplayMedia, in pages whose host may use the
// camera, by one that asks Tavlo over its local screen-share channel and
// turns the frames Tavlo sends into a live video track.
//
// The channel speaks, as text messages: page -> Tavlo {"type":"start"},
// {"type":"next"} (send one more frame when there is one) and
// {"type":"stop"}; Tavlo -> page {"type":"started"}, {"type":"error",
// "name":…, "message":…} (the DOMException to reject with) and
// {"type":"ended"}. Frames are binary messages: a FrameHeaderSize-byte
// little-endian header (magic, width, height, stride, capture time in
// microseconds of the page-independent clock) then the rows, BGRX.
namespace ScreenShare {

inline constexpr quint32 FrameMagic = 0x54534346; // "FCST"
inline constexpr int FrameHeaderSize = 24;

// The script, with the channel's address (including its secret) written
// into it.
QString pageScript(const QUrl &channel);

// Whether a page of this origin ("https://host[:port]") may share the
// screen through Tavlo: the hosts that may use the camera, over https.
bool isAllowedOrigin(const QString &origin);

} // namespace ScreenShare

} // namespace Tavlo::Web
