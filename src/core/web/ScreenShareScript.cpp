/*
 * Gives Meet pages a screen share that Tavlo supplies, and the limits both sides of the channel
 * keep to. pageScript fills the placeholders of a script that replaces
 * navigator.mediaDevices.getDisplayMedia on allowed https hosts; the replacement opens a WebSocket
 * to the channel, sends "start", and on "started" resolves with a generated video track. It asks
 * for two frames at first and one more each time a frame is written or dropped, keeping only the
 * newest waiting frame, checking each header and turning valid I420 data into a VideoFrame.
 * frameSize, framesPerSecond and isAllowedOrigin are the Tavlo-side rules for size, rate and
 * origin.
 */
#include "core/web/ScreenShareScript.h"

#include "core/app/AppInfo.h"
#include "core/web/NavigationPolicy.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace Tavlo::Web::ScreenShare {

namespace {

// Runs at document creation, in the page's own world, before any script of
// the page. Written to hold no reference to the address outside the closure.
constexpr char ScriptSource[] = R"JS((() => {
  'use strict';
  const channel = @CHANNEL@;
  const md = navigator.mediaDevices;
  if (!md || location.protocol !== 'https:' || typeof MediaStreamTrackGenerator !== 'function') return;
  const host = location.hostname.toLowerCase(), root = @ROOT@, api = @API@;
  if (!(host === root || host.endsWith('.' + root) || host.endsWith('.' + api))) return;
  const HEADER = @HEADER@, MAGIC = @MAGIC@, MAX_RATE = @MAXRATE@, MIN_RATE = @MINRATE@;
  const dom = (name, message) => new DOMException(message, name);
  // As in a browser: a constraint may shape what is shared, never demand
  // it ("min", "exact" and "advanced" are refused).
  const demands = (asked) => !!asked && typeof asked === 'object' && ('advanced' in asked ||
    Object.keys(asked).some((name) => {
      const value = asked[name];
      return !!value && typeof value === 'object' && ('min' in value || 'exact' in value);
    }));
  // The most frames a second the page wants: a number, or a constraint's
  // "max" (else its "ideal"). Tavlo keeps to it and to its own limit.
  const wantedRate = (video) => {
    const rate = video && typeof video === 'object' ? video.frameRate : undefined;
    if (typeof rate === 'number') return rate;
    if (!rate || typeof rate !== 'object') return undefined;
    return typeof rate.max === 'number' ? rate.max : typeof rate.ideal === 'number' ? rate.ideal : undefined;
  };
  const getDisplayMedia = function getDisplayMedia(options) {
    const asked = options === undefined ? {} : options;
    if (!asked || typeof asked !== 'object')
      return Promise.reject(new TypeError('The options must be an object.'));
    const video = asked.video === undefined ? true : asked.video;
    if (!video)
      return Promise.reject(new TypeError('A screen share needs video.'));
    if (demands(video) || demands(asked.audio))
      return Promise.reject(new TypeError('A screen share takes no min, exact or advanced constraints.'));
    const rate = wantedRate(video);
    const sentRate = typeof rate === 'number' && rate > 0 ? Math.max(Math.min(rate, MAX_RATE), MIN_RATE) : MAX_RATE;
    return new Promise((resolve, reject) => {
      let socket;
      try {
        socket = new WebSocket(channel);
      } catch (e) {
        reject(dom('NotReadableError', 'Screen sharing is not available.'));
        return;
      }
      socket.binaryType = 'arraybuffer';
      let track = null, writer = null, settled = false, ended = false, writing = false, pending = null;
      let shown = null;
      const endTrack = () => {
        if (ended) return;
        ended = true;
        try { socket.close(); } catch (e) {}
        if (!track) return;
        if (writer) writer.close().catch(() => {});
        // As when a browser's capture ends from outside: the track ends
        // and says so.
        if (track.readyState === 'live') nativeStop.call(track);
        track.dispatchEvent(new Event('ended'));
      };
      const nativeStop = MediaStreamTrack.prototype.stop;
      // Tavlo sends a frame only when asked, so frames never queue up on
      // the way and the track shows the screen as it is now.
      const askForFrame = () => {
        if (!ended && socket.readyState === WebSocket.OPEN) socket.send('{"type":"next"}');
      };
      socket.onopen = () =>
        socket.send(JSON.stringify(rate === undefined ? { type: 'start' } : { type: 'start', frameRate: rate }));
      socket.onmessage = (event) => {
        if (typeof event.data === 'string') {
          let message;
          try { message = JSON.parse(event.data); } catch (e) { return; }
          if (message.type === 'started' && !settled) {
            settled = true;
            track = new MediaStreamTrackGenerator({ kind: 'video' });
            writer = track.writable.getWriter();
            Object.defineProperty(track, 'stop', {
              value: function stop() {
                if (ended) { nativeStop.call(track); return; }
                ended = true;
                try { socket.send(JSON.stringify({ type: 'stop' })); socket.close(); } catch (e) {}
                writer.close().catch(() => {});
                nativeStop.call(track);
              },
            });
            // What is shared, as a captured track tells it.
            Object.defineProperty(track, 'getSettings', {
              value: function getSettings() {
                const settings = MediaStreamTrack.prototype.getSettings.call(track);
                settings.frameRate = sentRate;
                if (shown) {
                  settings.width = shown.width;
                  settings.height = shown.height;
                  settings.aspectRatio = shown.width / shown.height;
                }
                return settings;
              },
            });
            resolve(new MediaStream([track]));
            // Two frames in flight: one being written, one on its way.
            askForFrame();
            askForFrame();
          } else if (message.type === 'error' && !settled) {
            settled = true;
            ended = true;
            socket.close();
            reject(dom(String(message.name || 'NotReadableError'), String(message.message || '')));
          } else if (message.type === 'ended') {
            endTrack();
          }
          return;
        }
        if (!writer || ended) return;
        // Only the newest frame waits while one is being written: the track
        // always ends up showing the screen as it is now.
        pending = event.data;
        if (!writing) pump();
      };
      const pump = () => {
        const data = pending;
        pending = null;
        if (!data || ended) return;
        let frame = null;
        if (data.byteLength >= HEADER) {
          const head = new DataView(data, 0, HEADER);
          const field = (i) => head.getUint32(4 * i, true);
          const width = field(1), height = field(2), strideY = field(3), strideUV = field(4);
          const offsetU = field(5), offsetV = field(6);
          const rowsUV = height / 2;
          if (field(0) === MAGIC && width && height && !(width % 2) && !(height % 2) && strideY >= width &&
              strideUV >= width / 2 && offsetU >= strideY * height && offsetV >= offsetU + strideUV * rowsUV &&
              data.byteLength >= HEADER + offsetV + strideUV * rowsUV) {
            try {
              frame = new VideoFrame(new Uint8Array(data, HEADER), {
                format: 'I420', codedWidth: width, codedHeight: height,
                layout: [{ offset: 0, stride: strideY }, { offset: offsetU, stride: strideUV },
                         { offset: offsetV, stride: strideUV }],
                colorSpace: { primaries: 'bt709', transfer: 'iec61966-2-1', matrix: 'smpte170m', fullRange: false },
                timestamp: Math.round(performance.now() * 1000),
              });
            } catch (e) { frame = null; }
          }
        }
        if (!frame) { askForFrame(); return; }
        shown = { width: frame.codedWidth, height: frame.codedHeight };
        writing = true;
        writer.write(frame).catch(() => {}).finally(() => {
          writing = false;
          askForFrame();
          pump();
        });
      };
      socket.onclose = () => {
        if (!settled) {
          settled = true;
          reject(dom('NotReadableError', 'Screen sharing is not available.'));
          return;
        }
        endTrack();
      };
    });
  };
  Object.defineProperty(md, 'getDisplayMedia', { value: getDisplayMedia, writable: true, configurable: true });
})();
)JS";

// A JSON string is a JavaScript string literal.
QString jsString(const QString &text)
{
    // The text is serialized as the one element of a compact JSON array, whose quotes and escapes
    // are those of a JavaScript literal. For the text a"b this gives ["a\"b"], and dropping the
    // first and last bytes leaves "a\"b", so a quote or backslash in the text cannot end the
    // literal early.
    const QByteArray quoted = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(quoted.mid(1, quoted.size() - 2));
}

} // namespace

// QString::replace changes every occurrence of a placeholder. Text values go in as quoted literals
// and numeric values as bare number literals, so the filled script is valid JavaScript.
QString pageScript(const QUrl &channel)
{
    QString source = QString::fromUtf8(ScriptSource);
    // FullyEncoded percent-encodes the address, so the literal the script's WebSocket receives is
    // plain ASCII.
    source.replace(QLatin1String("@CHANNEL@"), jsString(channel.toString(QUrl::FullyEncoded)));
    source.replace(QLatin1String("@ROOT@"), jsString(QString::fromLatin1(AppInfo::ProviderRootDomain)));
    source.replace(QLatin1String("@API@"), jsString(QString::fromLatin1(AppInfo::ApiDomain)));
    source.replace(QLatin1String("@HEADER@"), QString::number(FrameHeaderSize));
    // Written in decimal; the script compares it with the header's first field read as an unsigned
    // little-endian 32-bit value, so the two sides agree without any byte-order step.
    source.replace(QLatin1String("@MAGIC@"), QString::number(FrameMagic));
    source.replace(QLatin1String("@MAXRATE@"), QString::number(MaxFramesPerSecond));
    // QString::number(0.1) gives "0.1", which the script reads as the same number.
    source.replace(QLatin1String("@MINRATE@"), QString::number(MinFramesPerSecond));
    return source;
}

QSize frameSize(QSize screen)
{
    // An odd last column or row is left out first.
    const QSize even(screen.width() & ~1, screen.height() & ~1);
    // After evening, a side of 0 (from a 1-pixel screen) leaves no I420 picture, whose planes need
    // even sides, so the size is empty.
    if (even.width() < 2 || even.height() < 2)
        return {};
    const int longSide = qMax(even.width(), even.height());
    const int shortSide = qMin(even.width(), even.height());
    // The tighter of the two limits wins, so both sides fit whichever way the screen is turned.
    // For 2560x1600: min(1920/2560 = 0.75, 1080/1600 = 0.675) = 0.675, giving 1728x1080.
    const double scale = qMin(double(MaxLongSide) / longSide, double(MaxShortSide) / shortSide);
    // A screen that already fits is sent at its own size and never scaled up; 1366x768 stays
    // 1366x768.
    if (scale >= 1)
        return even;
    const auto scaled = [scale](int side) {
        // Rounding can give an odd side, so it is evened again, and at least 2 is kept. For
        // 10000x2 the scale is 0.192: the width becomes 1920, the height rounds to 0 and is raised
        // to 2.
        return qMax(2, qRound(side * scale) & ~1);
    };
    return {scaled(even.width()), scaled(even.height())};
}

double framesPerSecond(const QJsonValue &asked)
{
    // An absent "frameRate" arrives as an undefined value, and a text such as "15" is not a
    // double; both give the most.
    if (!asked.isDouble())
        return MaxFramesPerSecond;
    // For example 15 is kept, 60 and 0 give 30, and -5 gives 30.
    const double rate = asked.toDouble();
    // NaN and infinities fail both tests.
    if (!(rate > 0 && rate <= MaxFramesPerSecond))
        return MaxFramesPerSecond;
    // Only values in (0, MaxFramesPerSecond] reach here; 0.05 becomes 0.1 and 15 stays 15.
    return qMax(rate, MinFramesPerSecond);
}

bool isAllowedOrigin(const QString &origin)
{
    const QUrl url(origin);
    return url.isValid() && url.scheme() == QLatin1String("https") && url.path().isEmpty() &&
           isMediaCaptureAllowedHost(url.host().toLower());
}

} // namespace Tavlo::Web::ScreenShare
