#include "ZemvoMessageWriter.h"

#include "ZemvoApp.h"
#include "ZemvoConvoLink.h"
#include "ZemvoDBNames.h"
#include "ZemvoMessage.h"
#include "ZemvoRowWriter.h"
#include "ZemvoUser.h"

#include <QVariant>
#include <QVector>

namespace N = ZemvoDBNames;
namespace M = ZemvoDBNames::Message;

namespace ZemvoCore {

namespace {

// Column order of the insert and update templates (%1 to %29).
const QString *const rowColumns[] = {
    &M::_id,       &M::msgID,       &M::vGroupID,   &M::state,        &M::class_,      &M::readTimestamp,
    &M::timestamp, &M::usec,        &M::type,       &M::senderAppID,  &M::senderUserID, &M::bodyKey,
    &M::bodyText,  &M::bodyData,    &M::ttl,        &M::needsSync,    &M::destructTime, &M::isRead,
    &M::bor,       &M::convo,       &M::appSender,  &M::userSender,   &M::tMsgID,       &M::isMsgStarred,
    &M::msgFileName, &M::skipCleanup, &M::clientMSN, &M::isHidden,    &M::retryCount,
};
constexpr int rowColumnCount = int(sizeof(rowColumns) / sizeof(rowColumns[0]));
static_assert(rowColumnCount == 29, "the message table has 29 columns");

QString fill(QString text, std::initializer_list<const QString *> names)
{
    for (const QString *name : names)
        text = text.arg(*name);
    return text;
}

QString fillRowTemplate(const char *text)
{
    QString result = QString::fromLatin1(text);
    // QString::arg replaces the lowest-numbered placeholder, so the names go
    // in column order; %10 and above are distinct from %1 for arg().
    for (const QString *name : rowColumns)
        result = result.arg(*name);
    return result;
}

QVariant nullInt()
{
    return QVariant(QVariant::Int);
}

// A cached row that is not stored yet has no id to refer to.
QVariant storedId(const ZemvoDBObject *row)
{
    return row && row->id() != -1 ? QVariant(row->id()) : nullInt();
}

QVariant text(const QString &value)
{
    return value.isNull() ? QVariant(QVariant::String) : QVariant(value);
}

QVariant flag(bool value)
{
    return value ? 1 : 0;
}

} // namespace

const QString &ZemvoMessageWriter::insertTemplate()
{
    static const QString sql = fillRowTemplate(
        "INSERT INTO Zemvo_Message(   %1,  %2,  %3,  %4,  %5,  %6,  %7,  %8,  %9, %10, %11, %12, %13, %14, %15, "
        "%16, %17, %18, %19, %20, %21, %22, %23, %24, %25, %26, %27, %28, %29) VALUES( :%1,  :%2,  :%3,  :%4,  "
        ":%5,  :%6,  :%7,  :%8,  :%9, :%10,:%11, :%12, :%13, :%14, :%15, :%16, :%17, :%18, :%19, :%20, :%21, :%22, "
        ":%23, :%24, :%25, :%26, :%27, :%28, :%29)");
    return sql;
}

const QString &ZemvoMessageWriter::updateTemplate()
{
    static const QString sql = fillRowTemplate(
        "UPDATE Zemvo_Message SET         %2=:%2,  %3=:%3,    %4=:%4,   %5=:%5,   %6=:%6,   %7=:%7,   %8=:%8,   "
        "%9=:%9, %10=:%10, %11=:%11, %12=:%12, %13=:%13, %14=:%14, %15=:%15, %16=:%16, %17=:%17, %18=:%18, "
        "%19=:%19, %20=:%20, %21=:%21, %22=:%22, %23=:%23, %24=:%24, %25=:%25, %26=:%26, %27=:%27, %28=:%28, "
        "%29=:%29 WHERE %1=:%1");
    return sql;
}

const QString &ZemvoMessageWriter::deltaTemplate()
{
    static const QString sql =
        fill(QStringLiteral("UPDATE Zemvo_Message SET %2=:%2, %3=:%3, %4=:%4, %5=:%5, %6=:%6 WHERE %1=:%1"),
             {&M::_id, &M::readTimestamp, &M::ttl, &M::destructTime, &M::isRead, &M::bor});
    return sql;
}

const QString &ZemvoMessageWriter::skipCleanupTemplate()
{
    static const QString sql =
        fill(QStringLiteral("UPDATE Zemvo_Message SET %2=:%2 WHERE %1=:%1"), {&M::_id, &M::skipCleanup});
    return sql;
}

void ZemvoMessageWriter::bindMessageValues(ZemvoRowWriter &writer, const ZemvoMessage &m, bool update)
{
    const bool inbox = m.isInbox();
    const int convoId = m.convo ? m.convo->convoRowId() : -1;
    // Placeholders appear once each: the insert names them in column order,
    // the update has _id last.
    QVector<QVariant> row;
    row.reserve(rowColumnCount);
    if (!update)
        row.append(m.id());
    row.append(text(m.msgID));
    row.append(text(m.vGroupID));
    row.append(m.state);
    row.append(inbox ? RowClass_Inbox : RowClass_Outbox);
    row.append(qint64(m.readTimestamp));
    row.append(qint64(m.timestamp));
    row.append(uint(m.usec));
    row.append(m.type); // the column's text affinity stores the decimal text
    row.append(text(m.senderAppID));
    row.append(text(m.senderUserID));
    row.append(m.bodyKey);
    row.append(text(m.bodyText));
    row.append(m.bodyData);
    row.append(qint64(m.ttl));
    row.append(flag(m.needsSync));
    row.append(qint64(m.destructTime));
    row.append(flag(m.isRead));
    row.append(qint64(m.bor));
    row.append(convoId != -1 ? QVariant(convoId) : nullInt());
    row.append(inbox ? storedId(m.senderApp) : nullInt());
    row.append(inbox ? storedId(m.senderUser) : nullInt());
    row.append(inbox ? QVariant(QVariant::String) : text(m.tMsgID));
    row.append(flag(m.isMsgStarred));
    row.append(text(m.msgFileName));
    row.append(flag(m.skipCleanup));
    row.append(m.clientMSN);
    row.append(flag(m.isHidden));
    row.append(uint(m.retryCount));
    if (update)
        row.append(m.id());
    writer.bindRow(row);
}

void ZemvoMessageWriter::bindMessageDeltaValues(ZemvoRowWriter &writer, const ZemvoMessage &m)
{
    writer.bind(M::_id, m.id());
    writer.bind(M::readTimestamp, qint64(m.readTimestamp));
    writer.bind(M::ttl, qint64(m.ttl));
    writer.bind(M::destructTime, qint64(m.destructTime));
    writer.bind(M::isRead, flag(m.isRead));
    writer.bind(M::bor, qint64(m.bor));
}

} // namespace ZemvoCore
