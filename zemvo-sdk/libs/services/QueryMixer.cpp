/*
 * Collects the results of the search handlers, drops unwanted entries and emits the rest through
 * the user list. Entries belong to the mixer from their arrival in queryHandlerSearchDone until
 * that emit, so whatever is refused or replaced is deleted here.
 */
#include "QueryMixer.h"

#include "DirSearchEntry.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoUserList.h"

namespace ZemvoCore {

QueryMixer::~QueryMixer()
{
    removeHandlers();
    dropMerged();
}

void QueryMixer::addHandler(QueryHandler *handler)
{
    handler->setParent(this);
    handlers.append(handler);
}

void QueryMixer::removeHandlers()
{
    for (QueryHandler *handler : qAsConst(handlers)) {
        handler->disconnect();
        delete handler;
    }
    handlers.clear();
}

void QueryMixer::dropMerged()
{
    for (ZemvoSearchResult *entry : qAsConst(merged))
        entry->deleteLater();
    merged.clear();
}

void QueryMixer::cancel()
{
    active = false;
    if (handlers.isEmpty())
        return;
    dropMerged();
    for (QueryHandler *handler : qAsConst(handlers)) {
        // A running query is marked cancelled only if its own cancel() agrees; one that is not
        // running is marked at once.
        if (handler->state != DirQueryRunning || handler->query->cancel())
            handler->state = DirQueryCancelled;
    }
}

void QueryMixer::queryHandlerSearchDone(QueryHandler *handler, QList<DirSearchEntry *> results)
{
    if (!active) {
        qDeleteAll(results);
        return;
    }
    ZemvoUser *self = getSelfUser();
    const QString selfHash = self ? self->getServerIDHash() : QString();
    for (DirSearchEntry *entry : results) {
        const bool duplicate = merged.contains(entry->username);
        // Of two entries with one user name the first stays, unless replaceDuplicates lets the
        // later one win. An empty selfHash filters nobody out.
        if ((duplicate && !handler->replaceDuplicates) || (!selfHash.isEmpty() && entry->uname == selfHash)) {
            delete entry;
            continue;
        }
        if (duplicate)
            delete merged.take(entry->username);
        merged.insert(entry->username, entry);
    }
    if (pending++ == 0) {
        // merged is emptied before the emit, so a later dropMerged() cannot delete entries the
        // receivers now own.
        const QMap<QString, ZemvoSearchResult *> handed = merged;
        merged.clear();
        pending = 0;
        emit ZemvoUserList::instance().searchItems(handed);
    }
}

} // namespace ZemvoCore
