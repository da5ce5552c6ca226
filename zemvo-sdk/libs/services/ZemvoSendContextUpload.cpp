#include "ZemvoSendContextUpload.h"

#include "ZemvoComposeCtx.h"
#include "ZemvoOutbox.h"
#include "ZemvoSendContext.h"

ZemvoSendContextUpload::ZemvoSendContextUpload(ZemvoSendContext *context)
    : m_context(context)
{
}

ZemvoChannelSend::Upload ZemvoSendContextUpload::channelUpload() const
{
    Upload upload;
    ZemvoCore::ZemvoComposeCtx *compose = m_context ? m_context->compose.get() : nullptr;
    if (!compose || compose->packet().isEmpty())
        return upload;
    upload.ttl = quint64(qMax<qint64>(0, compose->ttl()));
    upload.vgroupID = compose->vGroupId();
    upload.messageType = quint32(compose->msgType());
    upload.packet = compose->packet();
    upload.recipients = compose->recipientDevices();
    upload.ownDevices = compose->ownDevices();
    upload.notifyMessageType = quint32(qMax(0, m_context->notifyMessageType));
    upload.valid = true;
    return upload;
}

quint64 ZemvoSendContextUpload::clientMsn() const
{
    return m_context ? m_context->clientMsn() : 0;
}

void ZemvoSendContextUpload::setClientMsn(quint64 msn)
{
    if (m_context)
        m_context->setClientMsn(msn);
}

bool ZemvoSendContextUpload::outboxIdAndTime(QString *messageId, qint64 *seconds) const
{
    ZemvoCore::ZemvoOutbox *row = m_context ? m_context->outbox() : nullptr;
    if (!row)
        return false;
    *messageId = row->getMsgID();
    *seconds = row->timestamp;
    return true;
}

void ZemvoSendContextUpload::handleSwitchboardSendConfirmation(const QString &messageId, quint64 timestampMicros,
                                                               int status, const QString &detail, quint64 clientMsn)
{
    if (m_context)
        m_context->handleSwitchboardSendConfirmation(messageId, timestampMicros, status, detail, clientMsn);
}

ZemvoCore::ZemvoOutbox *ZemvoSendContextUpload::sentOutbox() const
{
    return m_context && m_context->hasOutbox() ? m_context->outbox() : nullptr;
}

void ZemvoSendContextUpload::completeChannelSend()
{
    if (m_context)
        m_context->processResponse();
    delete this;
}

// The sender is told, and releases the send as after any completion.
void ZemvoSendContextUpload::releaseChannelSend()
{
    if (m_context)
        m_context->completeUnconfirmed();
    delete this;
}
