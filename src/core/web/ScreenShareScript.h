#pragma once

#include <QJsonValue>
#include <QSize>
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
// The channel speaks, as text messages: page -> Tavlo {"type":"start"} (with
// "frameRate": the most frames a second the page asked for, when it asked),
// {"type":"next"} (send one more frame when there is one) and
// {"type":"stop"}; Tavlo -> page {"type":"started"}, {"type":"error",
// "name":…, "message":…} (the DOMException to reject with) and
// {"type":"ended"}. Frames are binary messages: a FrameHeaderSize-byte
// little-endian header, then the picture in I420 (the planar 4:2:0 layout
// that video encoders take; BT.601 matrix, limited range, sRGB transfer:
// Qt WebEngine 6.4 draws BT.709 frames with blue visibly off, BT.601 ones
// true to within a few levels).
// The header's 32-bit fields: magic, width, height, the Y plane's stride,
// the U and V planes' stride, the U plane's offset, the V plane's offset
// (offsets counted from the end of the header; the Y plane starts there),
// zero; then the capture time in microseconds of the page-independent clock
// as 64 bits. Width and height are even.
namespace ScreenShare {

inline constexpr quint32 FrameMagic = 0x54534349; // "ICST"
inline constexpr int FrameHeaderSize = 40;
// The largest picture sent, either way round (1080p): a larger screen is
// scaled down to fit, keeping its shape, which bounds what every frame costs
// on its way.
inline constexpr int MaxLongSide = 1920;
inline constexpr int MaxShortSide = 1080;

// A shared screen needs no more, and every frame costs CPU on both sides of
// the channel.
inline constexpr double MaxFramesPerSecond = 30;
// The least a page may ask for: a frame every ten seconds.
inline constexpr double MinFramesPerSecond = 0.1;

// The most frames a second Tavlo sends for what the page's "start" message
// asked for: a number within MinFramesPerSecond and MaxFramesPerSecond is
// kept, a smaller one is raised to the least, anything else (none, not a
// number, zero or less, more than the most) gives MaxFramesPerSecond.
double framesPerSecond(const QJsonValue &asked);

// The size of the frames sent for a screen or window of this size: the same,
// or scaled down to fit MaxLongSide x MaxShortSide, with even width and
// height (an odd last column or row is left out); empty for a screen
// smaller than 2 x 2.
QSize frameSize(QSize screen);

// The script, with the channel's address (including its secret) written
// into it.
QString pageScript(const QUrl &channel);

// Whether a page of this origin ("https://host[:port]") may share the
// screen through Tavlo: the hosts that may use the camera, over https.
bool isAllowedOrigin(const QString &origin);

} // namespace ScreenShare

} // namespace Tavlo::Web
