#pragma once

#include <QString>
#include <QtGlobal>

namespace Tavlo::Test {

// Notes whether a log line with the given text went through Qt's logging,
// whatever its category and level, and passes every line on to the handler
// installed before it. One watch at a time.
class MessageWatch final
{
public:
    explicit MessageWatch(QString text)
    {
        s_text = std::move(text);
        s_seen = false;
        s_previous = qInstallMessageHandler(&MessageWatch::handle);
    }
    ~MessageWatch() { qInstallMessageHandler(s_previous); }
    MessageWatch(const MessageWatch &) = delete;
    MessageWatch &operator=(const MessageWatch &) = delete;

    bool seen() const { return s_seen; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (message.contains(s_text))
            s_seen = true;
        if (s_previous)
            s_previous(type, context, message);
    }

    static inline QString s_text;
    static inline bool s_seen = false;
    static inline QtMessageHandler s_previous = nullptr;
};

} // namespace Tavlo::Test
