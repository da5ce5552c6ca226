#pragma once

#include "ZemvoMessage.h"

#include <QStringList>

class ConvoBackup_Message;

namespace ZemvoCore {

// A message received from another device (another of the signed-in user's
// devices included).
class ZemvoInbox : public ZemvoMessage
{
public:
    using ZemvoMessage::ZemvoMessage;
    // A stored row of class 1.
    ZemvoInbox(const QSqlQuery &query, const MessageColumnIndexes &columns, ZemvoConvoLink *convo);
    // A received message of a conversation backup (state ready). It counts
    // as read when it is not newer than the conversation's last-read time
    // (microseconds) or is a control or call message.
    ZemvoInbox(const ConvoBackup_Message &record, const QString &senderUserIDHash, const QString &vGroupID,
               qint64 lastReadTimestamp);

    // destructTime when there is a ttl, else 0; a negative destruct time
    // gives timestamp + 1, so the message is cleaned up at once.
    qint64 getCleanupTime() override;
    void setCleanupTime(qint64 t) override;
    bool isInbox() const override { return true; }
    QString getRelativeTimeText() override;
    QString getDateTimeText() override;
    void releaseCompanion() override;

    // For a message the signed-in user sent from another device: the outbox
    // that the decoding step builds from it (owned until releaseCompanion).
    ZemvoMessage *companion = nullptr;
    // The users the message is addressed to, as the decoding's target
    // checks found them (not owned).
    QList<ZemvoUser *> targetUsers;
    QByteArray encryptedPayload;
    // Flags of the transport and decoding steps; senderIsNew: the sender was
    // created while the message was downloaded.
    quint8 transportFlag1 = 0;
    quint8 transportFlag2 = 0;
    quint8 senderIsNew = 0;
    quint8 transportFlag4 = 0;
    quint8 transportByte = 0;
    // The push channel's count of download and confirmation frames when
    // this message arrived.
    qint64 flowControlSeq = 0;
};

} // namespace ZemvoCore
