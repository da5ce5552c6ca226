// The error records of a message.
#include "ZemvoMessageErrors.h"

#include "ZemvoDBAdapter.h"
#include "ZemvoError.h"
#include "ZemvoMessage.h"
#include "ZemvoStoreLog.h"
#include "ZemvoUser.h"
#include "ZemvoUserList.h"

#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>

namespace ZemvoCore {

// Adds to the loaded list, which takes ownership; the record refers to the message by its row id.
void ZemvoMessageErrors::add(ZemvoMessage &m, int code, const QString &text, const QString &userIDHash)
{
    m.errors.append(new ZemvoError(code, text, m.id(), userIDHash));
}

QList<ZemvoError *> ZemvoMessageErrors::fetch(const ZemvoMessage &m)
{
    // The ids are read first and the records built after the block, so the database mutex is not
    // held while ZemvoError objects are constructed. A failed query gives an empty list, just like
    // a message without errors.
    QList<int> ids;
    {
        QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
        QSqlQuery query(ZemvoDBAdapter::getDatabase());
        query.prepare(QStringLiteral("SELECT _id from Zemvo_Error WHERE msgRef = ?"));
        query.addBindValue(QString::number(m.id()));
        if (!query.exec()) {
            qCDebug(lcStore).noquote() << "ZemvoMessage::fetchErrors, Error=" << query.lastError().text();
            return {};
        }
        while (query.next())
            ids.append(query.value(0).toInt());
    }
    QList<ZemvoError *> result;
    for (int errorId : qAsConst(ids))
        result.append(new ZemvoError(errorId));
    return result;
}

QList<ZemvoError *> ZemvoMessageErrors::get(ZemvoMessage &m)
{
    // An empty list counts as not loaded, so a message without errors is queried again on each
    // call.
    if (m.errors.isEmpty())
        m.errors = fetch(m);
    return m.errors;
}

void ZemvoMessageErrors::reload(ZemvoMessage &m)
{
    release(m);
    m.errors = fetch(m);
}

void ZemvoMessageErrors::removeForUser(ZemvoMessage &m, const QString &userRef)
{
    ZemvoError::deleteErrorsForMessageAndUser(m.id(), userRef);
    // Goes backwards because takeAt shifts the later entries down; those still to be visited keep
    // their index. The match goes through the user list, as a loaded record holds a user reference
    // and not the userIDHash.
    for (int i = m.errors.size() - 1; i >= 0; --i) {
        ZemvoError *error = m.errors.at(i);
        auto *user = dynamic_cast<ZemvoUser *>(ZemvoUserList::instance().getItem(error->userRef()));
        const bool matches = userRef.isEmpty() ? user == nullptr : (user && user->userIDHash == userRef);
        if (matches)
            delete m.errors.takeAt(i);
    }
}

void ZemvoMessageErrors::release(ZemvoMessage &m)
{
    qDeleteAll(m.errors);
    m.errors.clear();
}

void ZemvoMessageErrors::deleteAll(ZemvoMessage &m)
{
    ZemvoError::deleteErrorsForMessage(m.id());
    release(m);
}

} // namespace ZemvoCore
