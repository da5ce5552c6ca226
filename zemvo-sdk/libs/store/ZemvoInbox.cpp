/*
 * Builds received messages from a stored row or a backup record and tells when they are due for
 * cleanup. Both constructors leave most fields to the ZemvoMessage base, which also resolves the
 * sender whose ID the two time texts put in front of the base's text. A new cleanup time goes
 * through the base's storeCleanupTime, which saves the row before the conversation hears of it.
 */
#include "ZemvoInbox.h"

#include "ConvoBackup.pb.h"
#include "ZemvoConvoBackup.h"

#include "ZemvoStoreLog.h"
#include "ZemvoUser.h"

namespace ZemvoCore {

ZemvoInbox::ZemvoInbox(const QSqlQuery &query, const MessageColumnIndexes &columns, ZemvoConvoLink *convo)
    : ZemvoMessage(MsgState_NotSet, true, query, columns, convo)
{
}

ZemvoInbox::ZemvoInbox(const ConvoBackup_Message &record, const QString &senderUserIDHash, const QString &group,
                       qint64 lastRead)
    : ZemvoMessage(MsgState_Ready, true, QString::fromStdString(record.identifier()), group,
                   int(record.messagetype()), 0, qint64(record.timestamp() / 1000000),
                   int(record.timestamp() % 1000000), QString(), senderUserIDHash, 0, nullptr)
{
    setPersist(false);
    setNotify(false);
    applyBackupRecord(this, record);
    const qint64 time = qint64(record.timestamp());
    // Both sides are in microseconds, and a message at exactly lastRead counts as read. A lastRead
    // of 1700000000250000 gives a readTimestamp of 1700000000 when the record brought none.
    if (time <= lastRead || msgClass == MsgClass_Control || msgClass == MsgClass_Call) {
        if (readTimestamp == 0)
            readTimestamp = lastRead / 1000000;
        isRead = true;
    }
    if (!convo)
        qCCritical(lcStore) << "INBOX MESSAGE ERROR: Invalid convo pointer.";
    setPersist(true);
    setNotify(true);
}

qint64 ZemvoInbox::getCleanupTime()
{
    // Without a ttl, a destructTime of -1 yields 0 here; with one, -1 and a timestamp of 1000
    // yield 1001.
    const qint64 value = ttl != 0 ? destructTime : 0;
    if (value >= 0)
        return value;
    qCDebug(lcStore).noquote() << "ERROR: Cannot decode destruct time (in getCleanupTime()), Error =" << value;
    return timestamp + 1;
}

void ZemvoInbox::setCleanupTime(qint64 t)
{
    qCDebug(lcStore).noquote() << "Updating time from" << destructTime << "to" << t;
    storeCleanupTime(t);
}

QString ZemvoInbox::getRelativeTimeText()
{
    ZemvoUser *sender = getSenderUser();
    const QString name = sender ? sender->getUserID() : QString();
    return name + QStringLiteral(" - ") + ZemvoMessage::getRelativeTimeText();
}

QString ZemvoInbox::getDateTimeText()
{
    ZemvoUser *sender = getSenderUser();
    const QString name = sender ? sender->getUserID() : QString();
    return name + QLatin1Char('\n') + ZemvoMessage::getDateTimeText();
}

void ZemvoInbox::releaseCompanion()
{
    if (!sentBySelf || !companion)
        return;
    ZemvoDBObject::deferredDelete(companion);
    // Cleared so that a second call does nothing.
    companion = nullptr;
}

} // namespace ZemvoCore
