#pragma once

#include "ZemvoChannelSend.h"

#include <QPointer>

class ZemvoSendContext;

// A message send context as the push channel uploads it. One per upload;
// it deletes itself once the channel completes or releases the send.
class ZemvoSendContextUpload : public ZemvoChannelSend
{
public:
    explicit ZemvoSendContextUpload(ZemvoSendContext *context);

    Upload channelUpload() const override;
    quint64 clientMsn() const override;
    void setClientMsn(quint64 msn) override;
    bool outboxIdAndTime(QString *messageId, qint64 *seconds) const override;
    void handleSwitchboardSendConfirmation(const QString &messageId, quint64 timestampMicros, int status,
                                           const QString &detail, quint64 clientMsn) override;
    ZemvoCore::ZemvoOutbox *sentOutbox() const override;
    void completeChannelSend() override;
    void releaseChannelSend() override;

private:
    ~ZemvoSendContextUpload() override = default;

    QPointer<ZemvoSendContext> m_context;
};
