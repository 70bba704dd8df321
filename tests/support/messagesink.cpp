/*
 * Points both message hooks at one list and empties them on destruction, because the lambdas hold
 * a pointer to this object.
 */
#include "support/messagesink.h"

#include "app/additions.h"
#include "plist/plist.h"

MessageSink::MessageSink()
{
    Additions::setAlertSink([this](const QString &message) { m_messages.append(message); });
    plist::setMessagePresenter([this](const QString &message) { m_messages.append(message); });
}

MessageSink::~MessageSink()
{
    Additions::setAlertSink({});
    plist::setMessagePresenter({});
}
