/*
 * Keeps row objects in a map under string keys and turns changes into signals. Operations that
 * change the map hold the write lock and refresh m_count before releasing it, so count() can
 * answer without locking. Added, deleted and changed signals are held back for null items and for
 * items whose isNotify() is false, though a change to such a quiet item can be forced.
 */
#include "ZemvoNotifyList.h"

#include "ZemvoDBObject.h"
#include "ZemvoSearchResult.h"

namespace {

// Qt needs both types registered under these names to carry them in queued signals to receivers on
// other threads.
void registerNotifyTypes()
{
    qRegisterMetaType<ZemvoDBObject *>("ZemvoDBObject*");
    qRegisterMetaType<QMap<QString, ZemvoSearchResult *>>("QMap<QString,ZemvoSearchResult*>");
}

// Built before main, destroyed at exit.
ZemvoNotifyList appListObject;

} // namespace

ZemvoNotifyList::ZemvoNotifyList()
    : QObject(nullptr)
{
    registerNotifyTypes();
}

ZemvoNotifyList::~ZemvoNotifyList() = default;

ZemvoNotifyList &ZemvoNotifyList::appList()
{
    return appListObject;
}

bool ZemvoNotifyList::announces(const ZemvoDBObject *item)
{
    return item && item->isNotify();
}

void ZemvoNotifyList::insertItem(const QString &key, ZemvoDBObject *item)
{
    ZemvoWriteLocker hold(m_lock);
    m_items.insert(key, item);
    m_count = m_items.size();
    if (announces(item))
        emit addedItem(item);
}

ZemvoDBObject *ZemvoNotifyList::insertItemIfAbsent(const QString &key, ZemvoDBObject *item)
{
    ZemvoWriteLocker hold(m_lock);
    if (ZemvoDBObject *listed = m_items.value(key))
        return listed;
    // insertItem takes the write lock again, which works only because the lock is recursive.
    insertItem(key, item);
    return item;
}

ZemvoDBObject *ZemvoNotifyList::removeItem(const QString &key)
{
    ZemvoWriteLocker hold(m_lock);
    // A key that isn't listed gives null here, so nothing is emitted and the caller gets null.
    ZemvoDBObject *item = m_items.take(key);
    m_count = m_items.size();
    if (announces(item))
        emit deletedItem(item);
    return item;
}

// Emits no signal. If newKey is already listed, its item is replaced in the map but not deleted.
void ZemvoNotifyList::renameItem(const QString &oldKey, const QString &newKey)
{
    ZemvoWriteLocker hold(m_lock);
    auto it = m_items.find(oldKey);
    if (it == m_items.end())
        return;
    ZemvoDBObject *item = it.value();
    m_items.erase(it);
    m_items.insert(newKey, item);
    m_count = m_items.size();
}

ZemvoDBObject *ZemvoNotifyList::getItem(const QString &key)
{
    ZemvoReadLocker hold(m_lock);
    return m_items.value(key, nullptr);
}

QStringList ZemvoNotifyList::getKeys()
{
    ZemvoReadLocker hold(m_lock);
    return m_items.keys();
}

QList<ZemvoDBObject *> ZemvoNotifyList::lockAndGetItems(bool release)
{
    m_lock.lockForWrite();
    const QList<ZemvoDBObject *> items = m_items.values();
    if (release)
        m_lock.unlock();
    return items;
}

void ZemvoNotifyList::unlock()
{
    m_lock.unlock();
}

// Unlike removeItem, this emits no deletedItem for the items it drops.
void ZemvoNotifyList::clear()
{
    ZemvoWriteLocker hold(m_lock);
    m_items.clear();
    m_count = 0;
}

int ZemvoNotifyList::count() const
{
    return m_count;
}

void ZemvoNotifyList::notifyAddedItem(ZemvoDBObject *item)
{
    if (announces(item))
        emit addedItem(item);
}

void ZemvoNotifyList::notifyChangedItem(ZemvoDBObject *item, bool force)
{
    if (item && (force || item->isNotify()))
        emit changedItem(item);
}

void ZemvoNotifyList::emitSearchItems(const QMap<QString, ZemvoSearchResult *> &results)
{
    emit searchItems(results);
}
