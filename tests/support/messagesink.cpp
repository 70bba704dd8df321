#include "support/messagesink.h"

#include "app/additions.h"

MessageSink::MessageSink()
{
    Additions::setAlertSink([this](const QString &message) { m_messages.append(message); });
}

MessageSink::~MessageSink()
{
    Additions::setAlertSink({});
}
