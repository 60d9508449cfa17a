#include "gui/platform/ScreenCastService.h"

#include "core/permissions/DesktopPermissionRules.h"
#include "core/web/ScreenShareScript.h"
#include "gui/platform/linux/MediaPermissionServiceLinux.h"

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>
#include <QRandomGenerator>
#include <QSize>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtEndian>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video-converter.h>
#include <gst/video/video.h>

#include <atomic>
#include <iterator>
#include <mutex>
#include <unistd.h>
#include <utility>

Q_LOGGING_CATEGORY(lcScreenCast, "tavlo.screencast")

namespace Tavlo {

namespace {

constexpr char PortalService[] = "org.freedesktop.portal.Desktop";
constexpr char PortalPath[] = "/org/freedesktop/portal/desktop";
constexpr char ScreenCastInterface[] = "org.freedesktop.portal.ScreenCast";
constexpr char RequestInterface[] = "org.freedesktop.portal.Request";
constexpr char SessionInterface[] = "org.freedesktop.portal.Session";

// A stream that fails before its first frame is linked again this many
// times, waiting a little longer each time.
constexpr int MaxLinkAttempts = 4;
constexpr int LinkRetryMs = 300;

QString randomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(raw.data()),
                                         reinterpret_cast<quint32 *>(raw.data() + bytes));
    return QString::fromLatin1(raw.toHex());
}

bool sameSecret(const QString &given, const QString &expected)
{
    if (given.size() != expected.size())
        return false;
    ushort difference = 0;
    for (qsizetype i = 0; i < given.size(); ++i)
        difference |= given.at(i).unicode() ^ expected.at(i).unicode();
    return difference == 0;
}

// One share: the portal's session, the PipeWire stream read by GStreamer,
// and the page's socket. Lives on the channel's thread; the GStreamer
// threads only hand it frames.
class ScreenCastShare final : public QObject
{
    Q_OBJECT

public:
    ScreenCastShare(QWebSocket *socket, QObject *parent) : QObject(parent), m_socket(socket)
    {
        m_socket->setParent(this);
        m_pace.setSingleShot(true);
        m_pace.setTimerType(Qt::PreciseTimer);
        connect(&m_pace, &QTimer::timeout, this, &ScreenCastShare::deliverFrame);
        connect(m_socket, &QWebSocket::textMessageReceived, this, &ScreenCastShare::onText);
        connect(m_socket, &QWebSocket::disconnected, this, [this] { finish(); });
        connect(m_socket, &QWebSocket::bytesWritten, this, [this] {
            if (m_socket->bytesToWrite() == 0)
                deliverFrame();
        });
    }

    ~ScreenCastShare() override
    {
        stopPipeline();
        if (m_latest)
            gst_sample_unref(m_latest);
        if (m_converter)
            gst_video_converter_free(m_converter);
        if (m_remoteFd >= 0)
            ::close(m_remoteFd);
    }

public slots:
    void onResponse(uint response, const QVariantMap &results)
    {
        if (m_finished)
            return;
        if (response != 0) {
            qCInfo(lcScreenCast, "the desktop answered %u to step %d of the share", response, int(m_step));
            // 1: the user closed the picker. Desktops show the picker while
            // selecting sources (wlroots) or at the start (GNOME, KDE);
            // some answer a picker closed without a choice with 2 ("ended
            // in some other way"), which is the user's refusal all the same.
            // Anything else: the desktop could not share.
            const bool picking = m_step == Step::SelectSources || m_step == Step::Start;
            if (response == 1 || (response == 2 && picking))
                fail(QStringLiteral("NotAllowedError"), QStringLiteral("Permission denied by the user."));
            else
                fail(QStringLiteral("NotReadableError"),
                     QStringLiteral("The desktop could not share the screen."));
            return;
        }
        switch (m_step) {
        case Step::CreateSession:
            m_session = results.value(QStringLiteral("session_handle")).toString();
            if (m_session.isEmpty()) {
                fail(QStringLiteral("NotReadableError"),
                     QStringLiteral("The desktop made no sharing session."));
                return;
            }
            QDBusConnection::sessionBus().connect(QLatin1String(PortalService), m_session,
                                                  QLatin1String(SessionInterface), QStringLiteral("Closed"),
                                                  this, SLOT(onSessionClosed()));
            selectSources();
            break;
        case Step::SelectSources:
            start();
            break;
        case Step::Start:
            started(results);
            break;
        case Step::None:
            break;
        }
    }

    void onSessionClosed()
    {
        // The portal also closes a session whose picker was declined, after
        // that answer has ended the share.
        if (m_finished)
            return;
        qCInfo(lcScreenCast, "the desktop ended the screen share");
        m_session.clear();
        finish();
    }

    // On this thread, after a new sample came in or the socket took what
    // it had: sends the newest sample once the one before has left.
    void deliverFrame()
    {
        if (m_finished || !m_started || m_framesAsked <= 0 || m_socket->bytesToWrite() > 0)
            return;
        // At most the rate asked for: a faster screen waits for the next
        // turn, and the newest frame then goes.
        if (m_lastSent.isValid()) {
            const qint64 wait = m_frameIntervalNs - m_lastSent.nsecsElapsed();
            if (wait > 0) {
                if (!m_pace.isActive())
                    m_pace.start(int((wait + 999999) / 1000000));
                return;
            }
        }
        GstSample *sample = nullptr;
        {
            std::lock_guard lock(m_frameLock);
            sample = std::exchange(m_latest, nullptr);
            m_deliveryAsked = false;
        }
        // A page that asks while the screen does not change waits for the
        // next change.
        if (!sample)
            return;
        const QByteArray message = frameMessage(sample);
        gst_sample_unref(sample);
        if (message.isEmpty())
            return;
        --m_framesAsked;
        m_lastSent.start();
        m_socket->sendBinaryMessage(message);
    }

    void pipelineEnded(const QString &why)
    {
        if (m_finished)
            return;
        qCWarning(lcScreenCast, "screen share stream ended: %s", qUtf8Printable(why));
        bool framesCame = false;
        {
            std::lock_guard lock(m_frameLock);
            framesCame = m_framesCame;
        }
        // The desktop names the stream before its session manager may have
        // it ready to link ("target not found" on a busy machine): a stream
        // that ends before its first frame is linked again a few times.
        if (m_started && !framesCame && m_linkAttempts < MaxLinkAttempts) {
            ++m_linkAttempts;
            stopPipeline();
            QTimer::singleShot(LinkRetryMs * m_linkAttempts, this, [this] {
                if (!m_finished)
                    openRemote();
            });
            return;
        }
        if (!m_started)
            fail(QStringLiteral("NotReadableError"), QStringLiteral("The shared screen could not be read."));
        else
            finish();
    }

private:
    enum class Step
    {
        None,
        CreateSession,
        SelectSources,
        Start
    };

    void onText(const QString &text)
    {
        const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
        const QString type = message.value(QStringLiteral("type")).toString();
        if (type == QLatin1String("start") && m_step == Step::None) {
            // No more frames than the page asked for, and never more than
            // Tavlo's own limit.
            const double rate = Web::ScreenShare::framesPerSecond(message.value(QStringLiteral("frameRate")));
            m_frameIntervalNs = qint64(1e9 / rate);
            createSession();
        } else if (type == QLatin1String("next")) {
            // The page takes frames at its own pace; it never has more
            // than a couple on their way.
            m_framesAsked = qMin(m_framesAsked + 1, 2);
            deliverFrame();
        } else if (type == QLatin1String("stop"))
            finish();
    }

    // Calls a ScreenCast method whose answer comes as the Response of a
    // request object; listens there before calling, since the answer may
    // come before the call returns.
    void callWithRequest(Step step, const QString &method, const QVariantList &arguments, QVariantMap options)
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        m_step = step;
        const QString token = QStringLiteral("tavlo_") + randomHex(8);
        options.insert(QStringLiteral("handle_token"), token);
        QString sender = bus.baseService().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        listenForResponse(QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token));

        QDBusMessage call =
            QDBusMessage::createMethodCall(QLatin1String(PortalService), QLatin1String(PortalPath),
                                           QLatin1String(ScreenCastInterface), method);
        QVariantList all = arguments;
        all << options;
        call.setArguments(all);
        // The picker stays open as long as the user likes.
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, -1), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, method](QDBusPendingCallWatcher *pending) {
                    pending->deleteLater();
                    const QDBusPendingReply<QDBusObjectPath> reply = *pending;
                    if (reply.isError()) {
                        qCWarning(lcScreenCast, "%s failed: %s", qUtf8Printable(method),
                                  qUtf8Printable(reply.error().message()));
                        fail(QStringLiteral("NotReadableError"),
                             QStringLiteral("The desktop offers no screen sharing."));
                        return;
                    }
                    // Older portals choose the request object themselves.
                    if (reply.value().path() != m_requestPath)
                        listenForResponse(reply.value().path());
                });
    }

    void listenForResponse(const QString &path)
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!m_requestPath.isEmpty())
            bus.disconnect(QLatin1String(PortalService), m_requestPath, QLatin1String(RequestInterface),
                           QStringLiteral("Response"), this, SLOT(onResponse(uint, QVariantMap)));
        m_requestPath = path;
        bus.connect(QLatin1String(PortalService), path, QLatin1String(RequestInterface),
                    QStringLiteral("Response"), this, SLOT(onResponse(uint, QVariantMap)));
    }

    void createSession()
    {
        callWithRequest(Step::CreateSession, QStringLiteral("CreateSession"), {},
                        {{QStringLiteral("session_handle_token"), QStringLiteral("tavlo_") + randomHex(8)}});
    }

    void selectSources()
    {
        // A screen or a window, one of them, with the pointer drawn in.
        callWithRequest(Step::SelectSources, QStringLiteral("SelectSources"),
                        {QVariant::fromValue(QDBusObjectPath(m_session))},
                        {{QStringLiteral("types"), uint(1 | 2)},
                         {QStringLiteral("multiple"), false},
                         {QStringLiteral("cursor_mode"), uint(2)}});
    }

    void start()
    {
        callWithRequest(Step::Start, QStringLiteral("Start"),
                        {QVariant::fromValue(QDBusObjectPath(m_session)), QString()}, {});
    }

    void started(const QVariantMap &results)
    {
        uint node = 0;
        bool haveNode = false;
        const QDBusArgument streams = results.value(QStringLiteral("streams")).value<QDBusArgument>();
        streams.beginArray();
        while (!streams.atEnd()) {
            uint id = 0;
            QVariantMap properties;
            streams.beginStructure();
            streams >> id >> properties;
            streams.endStructure();
            if (!haveNode) {
                node = id;
                haveNode = true;
            }
        }
        streams.endArray();
        if (!haveNode) {
            fail(QStringLiteral("NotAllowedError"), QStringLiteral("Nothing was chosen to share."));
            return;
        }
        m_step = Step::None;
        m_node = node;
        openRemote();
    }

    // A connection of its own to the desktop's PipeWire, through which the
    // chosen stream is read. The connection is a socket already set up for
    // one client, so each link of the stream asks for a new one.
    void openRemote()
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QLatin1String(PortalService), QLatin1String(PortalPath), QLatin1String(ScreenCastInterface),
            QStringLiteral("OpenPipeWireRemote"));
        call << QVariant::fromValue(QDBusObjectPath(m_session)) << QVariantMap();
        auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *pending) {
            pending->deleteLater();
            const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *pending;
            if (m_finished)
                return;
            if (reply.isError() || !reply.value().isValid()) {
                qCWarning(lcScreenCast, "OpenPipeWireRemote failed: %s",
                          qUtf8Printable(reply.error().message()));
                fail(QStringLiteral("NotReadableError"),
                     QStringLiteral("The shared screen could not be read."));
                return;
            }
            if (m_remoteFd >= 0)
                ::close(m_remoteFd);
            m_remoteFd = ::dup(reply.value().fileDescriptor());
            if (m_remoteFd < 0) {
                fail(QStringLiteral("NotReadableError"),
                     QStringLiteral("The shared screen could not be read."));
                return;
            }
            startPipeline();
        });
    }

    // Reads the chosen stream through the desktop's PipeWire connection; the
    // page hears "started" once, however often the stream is linked.
    void startPipeline()
    {
        const uint node = m_node;
        GError *error = nullptr;
        // GStreamer starts with the first share (a no-op after that).
        if (!gst_init_check(nullptr, nullptr, &error)) {
            qCWarning(lcScreenCast, "GStreamer could not start: %s", error ? error->message : "");
            g_clear_error(&error);
            fail(QStringLiteral("NotReadableError"), QStringLiteral("The shared screen could not be read."));
            return;
        }
        const int fd = ::dup(m_remoteFd);
        // The PipeWire stream must ask for video, or the session manager
        // drops it. Desktops send 32-bit pixels, which videoconvert passes
        // through as they are; only the frames sent to the page are
        // converted further (frameMessage).
        m_pipeline =
            gst_parse_launch("pipewiresrc name=source ! video/x-raw ! videoconvert ! "
                             "video/x-raw,format=BGRx ! "
                             "appsink name=sink max-buffers=1 drop=true sync=false emit-signals=false",
                             &error);
        if (!m_pipeline) {
            qCWarning(lcScreenCast, "no screen reader pipeline: %s", error ? error->message : "");
            g_clear_error(&error);
            ::close(fd);
            fail(QStringLiteral("NotReadableError"), QStringLiteral("The shared screen could not be read."));
            return;
        }
        g_clear_error(&error);
        // No clock: each frame goes on as soon as it has arrived. A live
        // source otherwise waits, before handing on a frame, until the
        // pipeline's clock reaches the frame's time, counted from the first
        // frame's. Desktops stamp frames with their own clock, and one that
        // sends a first frame without a time (xdg-desktop-portal-wlr 0.7.1
        // does, for a frame cut short when the stream pauses; PipeWire 1.4's
        // source pauses once while it starts) had every later frame wait
        // hours: the share stood still after its first frame.
        if (GST_IS_PIPELINE(m_pipeline))
            gst_pipeline_use_clock(GST_PIPELINE(m_pipeline), nullptr);
        GstElement *source = gst_bin_get_by_name(GST_BIN(m_pipeline), "source");
        const QByteArray path = QByteArray::number(node);
        // always-copy: each of the desktop's buffers goes back to it as soon
        // as it has arrived, so that a page that reads slowly never holds
        // the desktop's buffers (about a tenth of a core at 1080p).
        g_object_set(source, "fd", fd, "path", path.constData(), "always-copy", TRUE, nullptr);
        // What the stream is for, as screen capturers say it, so the session
        // manager links it as video capture.
        GstStructure *properties =
            gst_structure_new("tavlo-screen-share", "media.type", G_TYPE_STRING, "Video", "media.category",
                              G_TYPE_STRING, "Capture", "media.role", G_TYPE_STRING, "Screen", nullptr);
        g_object_set(source, "stream-properties", properties, nullptr);
        gst_structure_free(properties);
        gst_object_unref(source);

        GstElement *sink = gst_bin_get_by_name(GST_BIN(m_pipeline), "sink");
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = &ScreenCastShare::onSample;
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);
        gst_object_unref(sink);

        GstBus *bus = gst_element_get_bus(m_pipeline);
        gst_bus_set_sync_handler(bus, &ScreenCastShare::onBusMessage, this, nullptr);
        gst_object_unref(bus);

        if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            fail(QStringLiteral("NotReadableError"), QStringLiteral("The shared screen could not be read."));
            return;
        }
        qCInfo(lcScreenCast, "sharing PipeWire node %u%s", node, m_linkAttempts ? " (linked again)" : "");
        if (!std::exchange(m_started, true))
            m_socket->sendTextMessage(QStringLiteral("{\"type\":\"started\"}"));
    }

    // On a GStreamer thread: keeps the newest sample for the channel's
    // thread, which copies it out when the page's socket is free. A sample
    // not yet sent when a newer one comes is replaced by it: a page that
    // reads slowly gets fewer frames, never older ones.
    static GstFlowReturn onSample(GstAppSink *sink, gpointer data)
    {
        auto *self = static_cast<ScreenCastShare *>(data);
        GstSample *sample = gst_app_sink_pull_sample(sink);
        if (!sample)
            return GST_FLOW_OK;
        // A frame the desktop marks as damaged (one it did not finish
        // drawing) is not shown.
        GstBuffer *buffer = gst_sample_get_buffer(sample);
        if (!buffer || GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_CORRUPTED)) {
            gst_sample_unref(sample);
            return GST_FLOW_OK;
        }
        bool ask = false;
        GstSample *replaced = nullptr;
        {
            std::lock_guard lock(self->m_frameLock);
            replaced = std::exchange(self->m_latest, sample);
            self->m_framesCame = true;
            ask = !std::exchange(self->m_deliveryAsked, true);
        }
        if (replaced) {
            gst_sample_unref(replaced);
            self->m_replacedFrames.fetch_add(1);
        }
        if (ask)
            QMetaObject::invokeMethod(self, "deliverFrame", Qt::QueuedConnection);
        return GST_FLOW_OK;
    }

    // The sample as a frame message: converted to I420 (and scaled down
    // where the screen is larger than what is sent) straight into the
    // message, in one pass over the picture.
    QByteArray frameMessage(GstSample *sample)
    {
        GstVideoInfo in;
        if (!gst_video_info_from_caps(&in, gst_sample_get_caps(sample)))
            return {};
        if (!m_converter || !gst_video_info_is_equal(&in, &m_converterInput)) {
            if (m_converter)
                gst_video_converter_free(std::exchange(m_converter, nullptr));
            const QSize size =
                Web::ScreenShare::frameSize(QSize(GST_VIDEO_INFO_WIDTH(&in), GST_VIDEO_INFO_HEIGHT(&in)));
            if (size.isEmpty() || !gst_video_info_set_format(&m_converterOutput, GST_VIDEO_FORMAT_I420,
                                                             guint(size.width()), guint(size.height())))
                return {};
            // Only the picture changes: the converter keeps rate and scanning.
            GST_VIDEO_INFO_FPS_N(&m_converterOutput) = GST_VIDEO_INFO_FPS_N(&in);
            GST_VIDEO_INFO_FPS_D(&m_converterOutput) = GST_VIDEO_INFO_FPS_D(&in);
            GST_VIDEO_INFO_INTERLACE_MODE(&m_converterOutput) = GST_VIDEO_INFO_INTERLACE_MODE(&in);
            // The colours the page script declares (ScreenShareScript.h).
            m_converterOutput.colorimetry.range = GST_VIDEO_COLOR_RANGE_16_235;
            m_converterOutput.colorimetry.matrix = GST_VIDEO_COLOR_MATRIX_BT601;
            m_converterOutput.colorimetry.transfer = GST_VIDEO_TRANSFER_SRGB;
            m_converterOutput.colorimetry.primaries = GST_VIDEO_COLOR_PRIMARIES_BT709;
            // An odd last column or row is left out (frameSize).
            GstStructure *options = gst_structure_new(
                "GstVideoConverter", GST_VIDEO_CONVERTER_OPT_DITHER_METHOD, GST_TYPE_VIDEO_DITHER_METHOD,
                GST_VIDEO_DITHER_NONE, GST_VIDEO_CONVERTER_OPT_SRC_WIDTH, G_TYPE_INT,
                GST_VIDEO_INFO_WIDTH(&in) & ~1, GST_VIDEO_CONVERTER_OPT_SRC_HEIGHT, G_TYPE_INT,
                GST_VIDEO_INFO_HEIGHT(&in) & ~1, nullptr);
            m_converter = gst_video_converter_new(&in, &m_converterOutput, options);
            if (!m_converter) {
                qCWarning(lcScreenCast, "cannot convert the shared screen's %s frames",
                          gst_video_format_to_string(GST_VIDEO_INFO_FORMAT(&in)));
                return {};
            }
            m_converterInput = in;
        }
        const GstVideoInfo &out = m_converterOutput;
        const auto size = qsizetype(GST_VIDEO_INFO_SIZE(&out));
        QByteArray message(Web::ScreenShare::FrameHeaderSize + size, Qt::Uninitialized);
        auto *head = reinterpret_cast<uchar *>(message.data());
        GstBuffer *picture =
            gst_buffer_new_wrapped_full(GstMemoryFlags(0), head + Web::ScreenShare::FrameHeaderSize,
                                        gsize(size), 0, gsize(size), nullptr, nullptr);
        GstVideoFrame source;
        GstVideoFrame target;
        bool converted = false;
        if (gst_video_frame_map(&source, &in, gst_sample_get_buffer(sample), GST_MAP_READ)) {
            if (gst_video_frame_map(&target, &out, picture, GST_MAP_WRITE)) {
                gst_video_converter_frame(m_converter, &source, &target);
                gst_video_frame_unmap(&target);
                converted = true;
            }
            gst_video_frame_unmap(&source);
        }
        gst_buffer_unref(picture);
        if (!converted)
            return {};
        const quint32 fields[] = {Web::ScreenShare::FrameMagic,
                                  quint32(GST_VIDEO_INFO_WIDTH(&out)),
                                  quint32(GST_VIDEO_INFO_HEIGHT(&out)),
                                  quint32(GST_VIDEO_INFO_PLANE_STRIDE(&out, 0)),
                                  quint32(GST_VIDEO_INFO_PLANE_STRIDE(&out, 1)),
                                  quint32(GST_VIDEO_INFO_PLANE_OFFSET(&out, 1)),
                                  quint32(GST_VIDEO_INFO_PLANE_OFFSET(&out, 2)),
                                  0};
        static_assert(sizeof fields + sizeof(quint64) == Web::ScreenShare::FrameHeaderSize);
        for (size_t i = 0; i < std::size(fields); ++i)
            qToLittleEndian<quint32>(fields[i], head + 4 * i);
        qToLittleEndian<quint64>(quint64(g_get_monotonic_time()), head + 4 * std::size(fields));
        return message;
    }

    // On whichever thread posts the message.
    static GstBusSyncReply onBusMessage(GstBus *, GstMessage *message, gpointer data)
    {
        auto *self = static_cast<ScreenCastShare *>(data);
        QString why;
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
            why = QStringLiteral("end of stream");
        } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
            GError *error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            why = QString::fromUtf8(error ? error->message : "error");
            g_clear_error(&error);
        }
        if (!why.isEmpty())
            QMetaObject::invokeMethod(self, "pipelineEnded", Qt::QueuedConnection, Q_ARG(QString, why));
        gst_message_unref(message);
        return GST_BUS_DROP;
    }

    void stopPipeline()
    {
        if (!m_pipeline)
            return;
        GstBus *bus = gst_element_get_bus(m_pipeline);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_object_unref(m_pipeline);
        m_pipeline = nullptr;
    }

    void fail(const QString &name, const QString &message)
    {
        if (m_finished)
            return;
        QJsonObject error{{QStringLiteral("type"), QStringLiteral("error")},
                          {QStringLiteral("name"), name},
                          {QStringLiteral("message"), message}};
        m_socket->sendTextMessage(QString::fromUtf8(QJsonDocument(error).toJson(QJsonDocument::Compact)));
        finish();
    }

    // Ends the share on every side: the stream, the desktop's session (and
    // with it its indicator), and the page's track.
    void finish()
    {
        if (m_finished)
            return;
        m_finished = true;
        // The page and the desktop hear it first; taking the stream down
        // may take a moment.
        if (!m_session.isEmpty()) {
            QDBusMessage close =
                QDBusMessage::createMethodCall(QLatin1String(PortalService), m_session,
                                               QLatin1String(SessionInterface), QStringLiteral("Close"));
            QDBusConnection::sessionBus().asyncCall(close);
            m_session.clear();
        }
        // The socket goes once the page has it closed too, so that the last
        // message and the closing handshake reach the page.
        bool closing = false;
        if (m_socket->state() == QAbstractSocket::ConnectedState) {
            if (m_started)
                m_socket->sendTextMessage(QStringLiteral("{\"type\":\"ended\"}"));
            m_socket->close();
            closing = m_socket->state() != QAbstractSocket::UnconnectedState;
        }
        stopPipeline();
        qCInfo(lcScreenCast, "screen share ended; %d frames replaced by newer ones before they were sent",
               m_replacedFrames.load());
        if (closing) {
            connect(m_socket, &QWebSocket::disconnected, this, &QObject::deleteLater);
            QTimer::singleShot(5000, this, &QObject::deleteLater);
        } else {
            deleteLater();
        }
    }

    QWebSocket *m_socket;
    Step m_step = Step::None;
    QString m_requestPath;
    QString m_session;
    GstElement *m_pipeline = nullptr;
    std::mutex m_frameLock;
    GstSample *m_latest = nullptr; // guarded by m_frameLock
    bool m_deliveryAsked = false;  // guarded by m_frameLock
    bool m_framesCame = false;     // guarded by m_frameLock
    int m_remoteFd = -1;
    uint m_node = 0;
    int m_linkAttempts = 0;
    std::atomic<int> m_replacedFrames{0};
    GstVideoConverter *m_converter = nullptr;
    GstVideoInfo m_converterInput{};
    GstVideoInfo m_converterOutput{};
    int m_framesAsked = 0;
    QElapsedTimer m_lastSent;
    qint64 m_frameIntervalNs = qint64(1e9 / Web::ScreenShare::MaxFramesPerSecond);
    QTimer m_pace;
    bool m_started = false;
    bool m_finished = false;
};

// The local channel: a WebSocket server on 127.0.0.1 that answers only a
// page of an allowed origin presenting the secret.
class ScreenCastChannel final : public QObject
{
    Q_OBJECT

public:
    explicit ScreenCastChannel(QString secret)
        : m_secret(std::move(secret)), m_server(QStringLiteral("Tavlo"), QWebSocketServer::NonSecureMode)
    {
        m_server.setParent(this);
        connect(&m_server, &QWebSocketServer::newConnection, this, &ScreenCastChannel::onConnection);
    }

    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return m_server.serverPort(); }

private:
    void onConnection()
    {
        while (QWebSocket *socket = m_server.nextPendingConnection()) {
            const QString secret = QUrlQuery(socket->requestUrl()).queryItemValue(QStringLiteral("secret"));
            if (!sameSecret(secret, m_secret) || !Web::ScreenShare::isAllowedOrigin(socket->origin())) {
                qCWarning(lcScreenCast, "refused a screen-share connection from %s",
                          qUtf8Printable(socket->origin()));
                socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
                socket->deleteLater();
                continue;
            }
            new ScreenCastShare(socket, this);
        }
    }

    QString m_secret;
    QWebSocketServer m_server;
};

class ScreenCastServiceLinux final : public ScreenCastService
{
public:
    ~ScreenCastServiceLinux() override
    {
        if (m_thread.isRunning()) {
            m_thread.quit();
            m_thread.wait();
        }
    }

    bool sharesScreens() override
    {
        if (!m_decided) {
            m_decided = true;
            m_shares = decide();
        }
        return m_shares;
    }

    QUrl channelUrl() override
    {
        if (!sharesScreens())
            return {};
        if (m_url.isEmpty())
            startChannel();
        return m_url;
    }

private:
    static bool decide()
    {
        if (qEnvironmentVariable("TAVLO_SCREEN_SHARE") == QLatin1String("engine"))
            return false;
        const auto session = DesktopPermissions::sessionFromEnvironment(
            qEnvironmentVariable("XDG_SESSION_TYPE"), qEnvironmentVariable("WAYLAND_DISPLAY"));
        if (session != DesktopPermissions::DisplaySession::Wayland ||
            MediaPermissionServiceLinux::engineHasPipeWireCapturer())
            return false;
        // GStreamer itself starts only when a share does, on the channel's
        // thread: starting it may wait for its plugin scanner, another
        // process, and this is asked on the GUI thread as Tavlo starts.
        if (!pipeWireSourceInstalled()) {
            qCWarning(lcScreenCast, "GStreamer's PipeWire source is missing: no screen sharing on Wayland");
            return false;
        }
        return true;
    }

    // Whether GStreamer's PipeWire plugin is in a folder GStreamer loads
    // plugins from: the extra folders its environment names, then the
    // system's (its environment may name those instead), as GStreamer
    // itself looks.
    static bool pipeWireSourceInstalled()
    {
        const auto folders = [](const char *name, const char *older) {
            const QString value =
                qEnvironmentVariableIsSet(name) ? qEnvironmentVariable(name) : qEnvironmentVariable(older);
            return value.split(u':', Qt::SkipEmptyParts);
        };
        QStringList search = folders("GST_PLUGIN_PATH_1_0", "GST_PLUGIN_PATH");
        if (qEnvironmentVariableIsSet("GST_PLUGIN_SYSTEM_PATH_1_0") ||
            qEnvironmentVariableIsSet("GST_PLUGIN_SYSTEM_PATH")) {
            search += folders("GST_PLUGIN_SYSTEM_PATH_1_0", "GST_PLUGIN_SYSTEM_PATH");
        } else {
            search += QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                      QStringLiteral("/gstreamer-1.0/plugins");
            search += QStringLiteral(TAVLO_GST_PLUGINS_DIR);
        }
        for (const QString &folder : std::as_const(search)) {
            if (QFileInfo::exists(folder + QStringLiteral("/libgstpipewire.so")))
                return true;
        }
        return false;
    }

    void startChannel()
    {
        const QString secret = randomHex(32);
        auto *channel = new ScreenCastChannel(secret);
        if (!channel->listen()) {
            qCWarning(lcScreenCast, "no local screen-share channel");
            delete channel;
            m_shares = false;
            return;
        }
        m_thread.setObjectName(QStringLiteral("screen share"));
        channel->moveToThread(&m_thread);
        QObject::connect(&m_thread, &QThread::finished, channel, &QObject::deleteLater);
        m_thread.start();
        QUrl url;
        url.setScheme(QStringLiteral("ws"));
        url.setHost(QStringLiteral("127.0.0.1"));
        url.setPort(channel->port());
        url.setPath(QStringLiteral("/"));
        url.setQuery(QStringLiteral("secret=") + secret);
        m_url = url;
    }

    QThread m_thread;
    QUrl m_url;
    bool m_decided = false;
    bool m_shares = false;
};

} // namespace

ScreenCastService &ScreenCastService::shared()
{
    static ScreenCastServiceLinux service;
    return service;
}

} // namespace Tavlo

#include "ScreenCastServiceLinux.moc"
