/*
 * Gives two ways to get the rows of a search, so that one can be checked against the other. One
 * queues an action on the service and gathers its signals into a Streamed; the other queries the
 * tables directly and builds Reference rows. The ID helpers then turn either side into a plain
 * list that can be compared in order. Both sides read the store that SearchFixture fills, so it
 * must be open and signed in first. The direct queries hold the database mutex while they read.
 */
#pragma once

// Running searches through the service and reading what it streamed, and
// the same searches written as plain SQL of another form (instr over
// lower-case text rather than LIKE) as the reference.

#include "SearchStoreFixture.h"
#include "ZemvoSearchService.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

namespace SearchTest {

// Entry i of the three lists comes from the same signal, so the lists have equal length. When the
// wait runs out, completed is false and the rows received until then are still here.
struct Streamed
{
    QList<SearchItem> items;
    QList<int> currentRows, maxRows;
    bool completed = false;
};

inline Streamed collect(QSignalSpy &results, bool completed)
{
    Streamed out;
    out.completed = completed;
    for (const QList<QVariant> &signal : qAsConst(results)) {
        out.items << signal.at(0).value<SearchItem>();
        out.currentRows << signal.at(1).toInt();
        out.maxRows << signal.at(2).toInt();
    }
    return out;
}

// Runs one action to its end through the service.
inline Streamed run(ZemvoSearchService &service, const SearchAction &action)
{
    // Both spies are connected before the action is queued, so no row or completion can slip by
    // unseen.
    QSignalSpy results(&service, &ZemvoSearchService::signalSearchResult);
    QSignalSpy complete(&service, &ZemvoSearchService::signalSearchComplete);
    service.queueActions({action});
    const bool done = complete.wait(60000);
    return collect(results, done);
}

inline QStringList msgIDs(const Streamed &s)
{
    QStringList ids;
    for (const SearchItem &item : s.items)
        ids << item.msgID;
    return ids;
}

inline QStringList vGroupIDs(const Streamed &s)
{
    QStringList ids;
    for (const SearchItem &item : s.items)
        ids << item.vGroupID;
    return ids;
}

struct Reference
{
    QString msgID, vGroupID;
    bool starred = false;
    bool isFile = false;
};

// The reference rows of a message search (every kind but 6).
inline QList<Reference> reference(SearchKind kind, const QString &text, int limit, int offset,
                                  const QString &selfHash)
{
    QString where = QStringLiteral("m.isRead = 1");
    QVariantList binds;
    // instr takes % and _ as plain characters, so "100%" finds "prices 100% lower" but not "prices
    // 1000 lower". lower on both sides makes the match ignore ASCII case, as LIKE does.
    const QString contains = QStringLiteral(" AND instr(lower(%1), lower(?)) > 0");
    const bool starred = kind == SearchKind::AllStarred || kind == SearchKind::StarredTextMessages
                         || kind == SearchKind::StarredFileNames;
    if (starred)
        where += QStringLiteral(" AND m.isMsgStarred = 1");
    if (kind == SearchKind::TextMessages || kind == SearchKind::StarredTextMessages) {
        where += QStringLiteral(" AND m.type = '1000'") + contains.arg(QStringLiteral("m.bodyText"));
        binds << text;
    } else if (kind != SearchKind::AllStarred) {
        where += contains.arg(QStringLiteral("m.msgFileName"));
        // Text messages hold NULL as their file name, for which instr gives NULL, so even an empty
        // text leaves them out.
        binds << text;
    }
    if (kind == SearchKind::MyFileNames) {
        where += QStringLiteral(" AND m.senderUserID = ?");
        // Bound after the text, because its placeholder comes last in the WHERE clause.
        binds << selfHash;
    }
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    QSqlQuery q(ZemvoDBAdapter::getDatabase());
    q.prepare(QStringLiteral("SELECT m.msgID, m.vGroupID, m.isMsgStarred, m.msgFileName FROM Zemvo_Message m, "
                             "Zemvo_Convo c WHERE c._id = m.convo AND %1 ORDER BY m.timestamp DESC")
                  .arg(where));
    for (const QVariant &b : binds) // an empty text matches every non-null value, never NULL
        q.addBindValue(b.isNull() ? QVariant(QStringLiteral("")) : b);
    QList<Reference> rows;
    if (!q.exec())
        return rows;
    int skipped = 0;
    while (q.next()) {
        // With offset 2 and limit 3 the first two rows are passed over, rows three to five are
        // kept and the sixth ends the loop. A negative limit keeps every row after the offset.
        if (skipped++ < offset)
            continue;
        if (limit >= 0 && rows.size() >= limit)
            break;
        rows << Reference{q.value(0).toString(), q.value(1).toString(), q.value(2).toInt() == 1,
                          !q.value(3).toString().isEmpty()};
    }
    return rows;
}

// The conversations the signed-in user wrote in, the newest written first.
inline QStringList referenceRecentConversations(const QString &selfHash, int limit)
{
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    QSqlQuery q(ZemvoDBAdapter::getDatabase());
    q.prepare(QStringLiteral("SELECT c.vGroupID, m.timestamp FROM Zemvo_Message m, Zemvo_Convo c "
                             "WHERE c._id = m.convo AND m.isRead = 1 AND m.senderUserID = ?"));
    q.addBindValue(selfHash);
    QHash<QString, qint64> newest;
    if (q.exec()) {
        while (q.next())
            newest[q.value(0).toString()] = std::max(newest.value(q.value(0).toString()), q.value(1).toLongLong());
    }
    QStringList ids = newest.keys();
    // Fixture messages each have their own second, so no two conversations tie and the order is
    // fixed.
    std::sort(ids.begin(), ids.end(), [&](const QString &a, const QString &b) { return newest[a] > newest[b]; });
    return limit >= 0 ? ids.mid(0, limit) : ids;
}

inline QStringList ids(const QList<Reference> &rows)
{
    QStringList out;
    for (const Reference &r : rows)
        out << r.msgID;
    return out;
}

} // namespace SearchTest
