/*
 * Builds sent messages from database rows or backup records, and answers for their id, cleanup
 * time and relative time text.
 */
#include "ZemvoOutbox.h"

#include "ConvoBackup.pb.h"
#include "ZemvoConvoBackup.h"

#include "ZemvoStoreLog.h"

namespace ZemvoCore {

ZemvoOutbox::ZemvoOutbox(const QSqlQuery &query, const MessageColumnIndexes &columns, ZemvoConvoLink *convo)
    : ZemvoMessage(MsgState_Waiting, false, query, columns, convo)
{
}

// The record's timestamp is split into whole seconds and microseconds: 1700000000123456 becomes
// 1700000000 and 123456. Persist and notify stay off while the fields are filled and go back on
// last.
ZemvoOutbox::ZemvoOutbox(const ConvoBackup_Message &record, const QString &senderUserIDHash,
                         const QString &senderAppID, const QString &group)
    : ZemvoMessage(MsgState_Ready, qint64(record.timestamp() / 1000000), int(record.timestamp() % 1000000),
                   int(record.messagetype()), QByteArray(), QString(), 0, 0, senderUserIDHash, senderAppID, 0)
{
    setPersist(false);
    setNotify(false);
    vGroupID = group;
    msgID = QString::fromStdString(record.identifier());
    isRead = true;
    applyBackupRecord(this, record);
    if (!convo)
        qCDebug(lcStore) << "OUTBOX MESSAGE ERROR: Invalid convo pointer.";
    setPersist(true);
    setNotify(true);
}

void ZemvoOutbox::setCleanupTime(qint64 t)
{
    qCDebug(lcStore).noquote() << "setting cleanup time for outbox from" << destructTime << "to" << t;
    storeCleanupTime(t);
}

QString ZemvoOutbox::getMsgID() const
{
    // The pending id stands in only while msgID is empty; with both empty the result is empty.
    if (msgID.isEmpty() && !tMsgID.isEmpty())
        return tMsgID;
    return msgID;
}

QString ZemvoOutbox::getRelativeTimeText()
{
    return QStringLiteral("You - ") + ZemvoMessage::getRelativeTimeText();
}

} // namespace ZemvoCore
