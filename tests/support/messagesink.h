#pragma once

#include <QStringList>

// Records every message that Alert (and a settings node's error) would show, while it lives.
class MessageSink
{
public:
    MessageSink();
    ~MessageSink();
    MessageSink(const MessageSink &) = delete;
    MessageSink &operator=(const MessageSink &) = delete;

    const QStringList &messages() const { return m_messages; }
    void clear() { m_messages.clear(); }

private:
    QStringList m_messages;
};
