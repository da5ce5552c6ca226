#pragma once

#include "ZemvoDBObject.h"
#include "ZemvoRecursiveRWLock.h"

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QStringList>

#include <atomic>

class ZemvoSearchResult;

Q_DECLARE_METATYPE(ZemvoDBObject *)

// A registry of live row objects by id, and the channel through which the
// view models learn of changes. The list does not own its items: removing
// or clearing never deletes a row; owners release rows through the row
// base's deferred delete.
//
// The map is guarded by the list's own recursive read-write lock.
// insertItem and removeItem emit while holding it exclusively, so a
// directly connected receiver runs under it and may call back into the list;
// receivers on other threads get queued calls. No list operation takes
// another list's lock.
class ZemvoNotifyList : public QObject
{
    Q_OBJECT

public:
    ZemvoNotifyList();
    ~ZemvoNotifyList() override;

    // The process-wide list of known devices, keyed by app ID hash.
    static ZemvoNotifyList &appList();

    void insertItem(const QString &key, ZemvoDBObject *item);
    // Lists `item` under `key` unless an item is listed there already;
    // returns the one listed. The check and the insert are one step, for
    // items made on several threads at once.
    ZemvoDBObject *insertItemIfAbsent(const QString &key, ZemvoDBObject *item);
    ZemvoDBObject *removeItem(const QString &key);
    void renameItem(const QString &oldKey, const QString &newKey);
    ZemvoDBObject *getItem(const QString &key);
    QStringList getKeys();
    // All items in key order. With release false the exclusive hold is kept
    // until unlock(), for a walk that nothing else may change.
    QList<ZemvoDBObject *> lockAndGetItems(bool release);
    void unlock();
    void clear();
    int count() const;

    void notifyAddedItem(ZemvoDBObject *item);
    void notifyChangedItem(ZemvoDBObject *item, bool force = false);
    void emitSearchItems(const QMap<QString, ZemvoSearchResult *> &results);

signals:
    void addedItem(ZemvoDBObject *item);
    void deletedItem(ZemvoDBObject *item);
    void changedItem(ZemvoDBObject *item);
    void searchItems(QMap<QString, ZemvoSearchResult *> sortedResults);
    void resetList();

protected:
    // Values in key order; the caller holds the lock.
    QList<ZemvoDBObject *> itemsLocked() const { return m_items.values(); }
    ZemvoRecursiveRWLock &lock() { return m_lock; }

private:
    static bool announces(const ZemvoDBObject *item);

    QString m_name;
    QMap<QString, ZemvoDBObject *> m_items;
    ZemvoRecursiveRWLock m_lock;
    std::atomic<int> m_count{0}; // read without the lock
};
