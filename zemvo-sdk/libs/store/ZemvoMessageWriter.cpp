#include "ZemvoMessageWriter.h"

#include "ZemvoApp.h"
#include "ZemvoConvoLink.h"
#include "ZemvoDBNames.h"
#include "ZemvoMessage.h"
#include "ZemvoRowWriter.h"
#include "ZemvoStatementBinder.h"
#include "ZemvoUser.h"

#include <QVariant>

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
    // Bound onto the engine's statement directly: a batch of received
    // messages spends more in Qt's per-value conversions than in the engine.
    // The values and their types are those of the table's columns; texts and
    // blobs are the message's own, valid until the write.
    ZemvoStatementBinder &row = writer.engineRow();
    const bool inbox = m.isInbox();
    const int convoId = m.convo ? m.convo->convoRowId() : -1;
    const auto storedRow = [&row](const ZemvoDBObject *stored) {
        // A cached row that is not stored yet has no id to refer to.
        if (stored && stored->id() != -1)
            row.integer(stored->id());
        else
            row.null();
    };
    // Placeholders appear once each: the insert names them in column order,
    // the update has _id last.
    if (!update)
        row.integer(m.id());
    row.text(m.msgID);
    row.text(m.vGroupID);
    row.integer(m.state);
    row.integer(inbox ? RowClass_Inbox : RowClass_Outbox);
    row.integer(m.readTimestamp);
    row.integer(m.timestamp);
    row.integer(uint(m.usec));
    row.integer(m.type); // the column's text affinity stores the decimal text
    row.text(m.senderAppID);
    row.text(m.senderUserID);
    row.blob(m.bodyKey);
    row.text(m.bodyText);
    row.blob(m.bodyData);
    row.integer(m.ttl);
    row.integer(m.needsSync ? 1 : 0);
    row.integer(m.destructTime);
    row.integer(m.isRead ? 1 : 0);
    row.integer(m.bor);
    if (convoId != -1)
        row.integer(convoId);
    else
        row.null();
    if (inbox) {
        storedRow(m.senderApp);
        storedRow(m.senderUser);
        row.null(); // tMsgID
    } else {
        row.null();
        row.null();
        row.text(m.tMsgID);
    }
    row.integer(m.isMsgStarred ? 1 : 0);
    row.text(m.msgFileName);
    row.integer(m.skipCleanup ? 1 : 0);
    row.integer(m.clientMSN);
    row.integer(m.isHidden ? 1 : 0);
    row.integer(uint(m.retryCount));
    if (update)
        row.integer(m.id());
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
