// Call records of one conversation.
#include "ZemvoConvoCalls.h"

#include "ZemvoConvo.h"

#include "ZemvoBodyContent.h"
#include "ZemvoCallContent.h"
#include "ZemvoConvoCallStart.h"
#include "ZemvoConvoList.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDBNames.h"
#include "ZemvoMessage.h"
#include "ZemvoMessageEnvironment.h"
#include "ZemvoMessageTypes.h"
#include "ZemvoStoreLog.h"

#include <QMutexLocker>
#include <QSqlQuery>

namespace ZemvoCore {

namespace N = ZemvoDBNames;

namespace {

// Every field but the active flag, which the callers compare first.
void assignCallFields(ZemvoCallRecord &to, const ZemvoCallRecord &from)
{
    const bool active = to.active;
    to = from;
    to.active = active;
}

} // namespace

ZemvoConvoCalls::ZemvoConvoCalls(ZemvoConvo &convo)
    : m_convo(convo)
{
}

void ZemvoConvoCalls::setCallInfo(const ZemvoCallRecord &record, bool notify)
{
    ZemvoCallRecord &current = m_convo.currentCall;
    assignCallFields(current, record);
    if (current.active == record.active)
        return;
    current.active = record.active;
    if (notify)
        ZemvoConvoList::instance().notifyChangedItem(&m_convo, true);
}

void ZemvoConvoCalls::setCallInfoForCallId(const ZemvoCallRecord &record)
{
    ZemvoCallRecord &stored = m_convo.calls[record.callId];
    assignCallFields(stored, record);
    if (stored.active == record.active)
        return;
    stored.active = record.active;
    ZemvoConvoList::instance().notifyChangedItem(&m_convo, true);
}

ZemvoCallRecord *ZemvoConvoCalls::getCallInfo(const QString &callId)
{
    if (m_convo.currentCall.callId == callId)
        return &m_convo.currentCall;
    auto it = m_convo.calls.find(callId);
    return it == m_convo.calls.end() ? nullptr : &it.value();
}

bool ZemvoConvoCalls::hasCallInfo(const QString &callId)
{
    return m_convo.currentCall.callId == callId || m_convo.calls.contains(callId);
}

void ZemvoConvoCalls::removeCallInfo(const QString &callId)
{
    m_convo.calls.remove(callId);
}

void ZemvoConvoCalls::clearCallInfo()
{
    const bool wasActive = m_convo.currentCall.active;
    m_convo.currentCall = ZemvoCallRecord();
    if (wasActive)
        ZemvoConvoList::instance().notifyChangedItem(&m_convo, true);
}

ZemvoCallRecord *ZemvoConvoCalls::getCallInfoForVGroupID(const QString &groupID)
{
    for (auto it = m_convo.calls.begin(); it != m_convo.calls.end(); ++it) {
        if (it.value().vGroupID == groupID)
            return &it.value();
    }
    return nullptr;
}

ZemvoMessage *ZemvoConvoCalls::getCallStartMessage(const QString &callId)
{
    const ZemvoCallRecord *record = getCallInfo(callId);
    return record ? m_convo.getMessageWithMsgID(record->startMsgId) : nullptr;
}

void ZemvoConvoCalls::updateCallInfoFromMessage(ZemvoMessage *message)
{
    if (m_convo.currentCall.active || !message || message->type != ZemvoBodyContent::MsgType_Call
        || message->isHidden)
        return;
    ZemvoCallRecord record;
    if (!ZemvoConvoCallStart::read(message->getBody(), message->getMsgID(), requiredCallGroup(), record))
        return;
    record.startedBy = message->senderUserID;
    record.active = true;
    setCallInfo(record, false);
}

bool ZemvoConvoCalls::loadLastActiveCall()
{
    namespace M = N::Message;
    QString sender, msgID;
    QByteArray body;
    {
        QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
        QSqlQuery query(ZemvoDBAdapter::getDatabase());
        query.prepare(QStringLiteral("SELECT %1, %2, %3 FROM %4 WHERE %5 = ? AND %6 >= ? AND %7 = 0 AND %8 = ? "
                                     "ORDER BY %6 DESC, %9 DESC LIMIT 1")
                          .arg(M::senderUserID, M::msgID, M::bodyData, N::Zemvo_Message, M::convo, M::timestamp,
                               M::isHidden, M::type, M::usec));
        query.addBindValue(m_convo.id());
        query.addBindValue(ZemvoMessageEnvironment::currentClockTime() - lookBackSeconds);
        query.addBindValue(msgTypeToString(ZemvoBodyContent::MsgType_Call));
        if (!query.exec() || !query.next())
            return false;
        sender = query.value(0).toString();
        msgID = query.value(1).toString();
        body = query.value(2).toByteArray();
    }
    MessageBody parsed;
    if (!parsed.ParseFromArray(body.constData(), body.size())) {
        qCWarning(lcStore) << "LOAD LAST ACTIVE CALL MESSAGE: Error - Protocol Buffer Parsing Error.";
        return false;
    }
    ZemvoCallRecord record;
    if (!ZemvoConvoCallStart::read(parsed, msgID, requiredCallGroup(), record))
        return false;
    record.startedBy = sender;
    record.active = true;
    qCDebug(lcStore).noquote() << "INITIALIZE CALL STATUS (db): senderHashId = " + record.startedBy
                                      + ", startMsgId = " + record.startMsgId;
    setCallInfo(record, false);
    return true;
}

QString ZemvoConvoCalls::requiredCallGroup() const
{
    return m_convo.convoType == ZemvoConvo::OneToOne ? m_convo.vGroupID : QString();
}

} // namespace ZemvoCore
