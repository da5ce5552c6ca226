/*
 * Adds, lists and removes rows of the Zemvo_Files table, each a file name with an integer state.
 * Each operation takes the adapter's shared mutex before it creates its query. File names are
 * bound as values, so a quote in a name cannot break the statement, while getEntries() writes its
 * state, a plain number, into the SQL.
 */
#include "ZemvoDBFilesTable.h"

#include "ZemvoDBAdapter.h"
#include "ZemvoDBNames.h"
#include "ZemvoStoreLog.h"

#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>

namespace N = ZemvoDBNames;

void ZemvoDBFilesTable::addEntry(const QString &fileName, int state)
{
    // The UNIQUE constraint on fileName is what makes this a replacement: the old row is deleted
    // first, so its destructTime falls back to the default 0.
    const QString sql = QStringLiteral("INSERT OR REPLACE INTO ") + N::Zemvo_Files + QLatin1Char('(')
                        + QStringList{N::Files::fileName, N::Files::state}.join(QLatin1String(", "))
                        + QStringLiteral(") VALUES ( ?, ? );");
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    QSqlQuery query(ZemvoDBAdapter::getDatabase());
    query.prepare(sql);
    query.addBindValue(fileName);
    query.addBindValue(QString::number(state));
    if (!query.exec())
        qCDebug(lcStore).noquote() << "ZemvoDBFilesTable::addEntry: " + query.lastError().text();
}

QStringList ZemvoDBFilesTable::getEntries(int state)
{
    QStringList names;
    if (!ZemvoDBAdapter::isOpen())
        return names;
    const QString sql = QStringLiteral("SELECT ") + N::Files::fileName + QStringLiteral(" from ") + N::Zemvo_Files
                        + QStringLiteral(" where ") + N::Files::state + QStringLiteral(" = ") + QString::number(state);
    // Declared before the query, so the query is destroyed first, while the mutex is still held.
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    QSqlQuery query = ZemvoDBAdapter::execQuery(sql);
    while (query.next())
        names << query.value(0).toString();
    return names;
}

void ZemvoDBFilesTable::deleteEntry(const QString &fileName)
{
    const QString sql = QStringLiteral("DELETE from ") + N::Zemvo_Files + QStringLiteral(" where ")
                        + N::Files::fileName + QStringLiteral(" = ?");
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    QSqlQuery query(ZemvoDBAdapter::getDatabase());
    query.prepare(sql);
    query.addBindValue(fileName);
    if (!query.exec())
        qCDebug(lcStore).noquote() << query.lastError().text();
}
