/*
 * Presents the conversations of a ZemvoConvoList to QML as one sorted list, in the combined form
 * together with section rows. attachConvoList loads everything inside one model reset, and from
 * then on the list's signals reach the slots here, which validate a conversation, update its item,
 * place it and announce the change. Two countings run side by side: an index counts all entries of
 * `items`, a row only the visible ones while rowsSkipHidden is set, and row signals must use rows.
 * Items live in a map shared by all models of the process, so taking an entry out of `items` does
 * not delete its item.
 */
#include "ConvoModel.h"

#include "ConvoActivator.h"
#include "ConvoRoomStates.h"
#include "MessageModel.h"
#include "Settings.h"

#include "ZemvoConvo.h"
#include "ZemvoConvoList.h"
#include "ZemvoInbox.h"
#include "ZemvoMessage.h"
#include "ZemvoProcessValues.h"
#include "ZemvoUser.h"

#include <QDebug>
#include <QQmlContext>
#include <QQmlEngine>

#include <algorithm>

using ZemvoCore::ZemvoConvo;
using ZemvoCore::ZemvoUser;

// The keys are plain pointers and own nothing. A value turns null when its item is deleted, and
// appendNewItem then makes a new one.
QMap<ZemvoConvo *, QPointer<ConvoItem>> ConvoModel::convoItemMap;
bool ConvoModel::showLastMessagePreview = false;
// The message model last published to QML, shared by all list models; it turns null when that
// model is deleted.
QPointer<QObject> ConvoModel::convoMessagesModel;

ConvoModel::ConvoModel(QObject *parent, int, ConvoActivator *activator, int type, Settings *settings)
    : QAbstractListModel(parent)
    , m_activator(activator)
    , m_settings(settings)
    , modelType(type)
{
    // Without settings applyCombinedSetting never runs from here, and both the combined and the
    // row mapping flags keep the values they were declared with.
    if (m_settings) {
        applyCombinedSetting();
        // The last-message preview is never shown in this edition.
        connect(m_settings, &Settings::showLastMessageConvoPreviewChanged, this,
                [] { showLastMessagePreview = false; });
        connect(m_settings, &Settings::combinedConvoListChanged, this, &ConvoModel::applyCombinedSetting);
    }
    // The signal is also relayed from the message models (relayMessageModel), so activity in a
    // conversation refreshes the activator's properties.
    connect(this, &ConvoModel::messageActivity, this, [this] {
        if (m_activator)
            m_activator->refreshConvoProperties();
    });
    if (m_activator)
        connect(m_activator, &ConvoActivator::currentConvoChanged, this, &ConvoModel::cleanupForcedPositions);
}

ConvoModel::~ConvoModel() = default;

Settings *ConvoModel::settingsObject() const
{
    return m_settings;
}

// The combined list is always on in this edition.
void ConvoModel::applyCombinedSetting()
{
    combined = true;
    // Switching the mapping renumbers the rows, which only a full reset can announce.
    if (rowsSkipHidden != combined) {
        beginResetModel();
        rowsSkipHidden = combined;
        endResetModel();
    }
}

// ---- rows ----

int ConvoModel::count() const
{
    // Counts the visible entries whatever rowsSkipHidden says, so it can be smaller than rowCount.
    return int(std::count_if(items.begin(), items.end(), [this](const QPointer<ConvoItem> &i) { return isRow(i); }));
}

int ConvoModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: no row has children.
    if (parent.isValid())
        return 0;
    return rowsSkipHidden ? count() : items.size();
}

// Gives -1 for a hidden entry while hidden ones are skipped. With the entries shown, hidden,
// shown, index 2 is row 1 and index 1 has no row. It walks the list, so the cost grows with the
// index.
int ConvoModel::indexToRow(int index) const
{
    if (index < 0 || index >= items.size())
        return -1;
    if (!rowsSkipHidden)
        return index;
    if (!isRow(items.at(index)))
        return -1;
    int row = 0;
    for (int i = 0; i < index; ++i)
        row += isRow(items.at(i)) ? 1 : 0;
    return row;
}

int ConvoModel::rowToIndex(int row) const
{
    if (row < 0)
        return -1;
    if (!rowsSkipHidden)
        return row < items.size() ? row : -1;
    for (int i = 0; i < items.size(); ++i) {
        // row is counted down on visible entries only. For row 1 of shown, hidden, shown, the
        // first entry lowers it to 0, the hidden one is passed over and index 2 is returned.
        if (isRow(items.at(i)) && row-- == 0)
            return i;
    }
    return -1;
}

// Compares pointers, so a null argument would match an entry whose item has been deleted;
// itemDataChanged tests for null beforehand.
int ConvoModel::indexOfItem(const ConvoItem *item) const
{
    for (int i = 0; i < items.size(); ++i) {
        if (items.at(i) == item)
            return i;
    }
    return -1;
}

// Finds the place for an item in both countings, index and row, in a list already sorted by key.
// With the entries a, b (hidden) and c, the key bb gets index 2 but row 1. The item must not be
// null.
ConvoModel::FoundPosition ConvoModel::findInsertPosition(const ConvoItem *item) const
{
    const QString key = item->sortKey();
    FoundPosition found;
    for (found.index = 0; found.index < items.size(); ++found.index) {
        const ConvoItem *other = items.at(found.index);
        if (!other)
            continue;
        const QString otherKey = other->sortKey();
        // Among equal keys a hidden item goes before the others and a visible one after them.
        if (key < otherKey || (key == otherKey && item->hidden))
            break;
        found.row += isRow(other) ? 1 : 0;
    }
    return found;
}

// ---- attaching ----

void ConvoModel::attachConvoList(ZemvoConvoList *list)
{
    // The reset covers the whole load. Until it ends, `attaching` keeps appendRow and
    // itemDataChanged from sending row signals and appendNewItem from placing items one by one.
    beginResetModel();
    const bool hadItems = !items.isEmpty();
    // Only the list is emptied: conversation items stay in the map and section rows in their own
    // pointers, ready to be used again.
    items.clear();
    convoList = list;
    showLastMessagePreview = false;
    if (!list) {
        endResetModel();
        if (hadItems)
            emit countChanged();
        return;
    }
    botSectionEnabled = true;
    if (combined)
        createSectionRows();
    m_modelState = 1;
    attaching = true;
    // The list stays locked until after the signals are connected, so that no change falls between
    // this snapshot and the first signal.
    const QList<ZemvoDBObject *> convos = list->lockAndGetItems(false);
    for (ZemvoDBObject *object : convos)
        slotConvoAdded(object);
    connect(list, &ZemvoNotifyList::addedItem, this, &ConvoModel::slotConvoAdded);
    connect(list, &ZemvoNotifyList::changedItem, this, &ConvoModel::slotConvoChanged);
    connect(list, &ZemvoNotifyList::deletedItem, this, &ConvoModel::slotConvoDeleted);
    // Needed because the loop above appended the items in the order of the conversation list,
    // behind the section rows.
    if (combined)
        sortItems();
    attaching = false;
    list->unlock();
    endResetModel();
    emit countChanged();
    // Comes after the reset has ended and `attaching` is off, when changes to single rows can be
    // announced again.
    refreshSections();
    recomputeUnreadCount();
}

// Makes the row on first use and hands out the same one afterwards; the title is therefore fixed
// at the first call. The model is its parent and deletes it.
ConvoItem *ConvoModel::sectionRow(QPointer<ConvoItem> &slot, int type, const QString &title)
{
    if (!slot) {
        slot = new ConvoItem(nullptr, this);
        slot->setParent(this);
        slot->sectionType = type;
        slot->title = title;
    }
    slot->hidden = false;
    return slot;
}

// Called inside the attach's reset: no row notifications.
void ConvoModel::createSectionRows()
{
    // The order here does not matter, since attachConvoList sorts the entries before the reset
    // ends.
    items << sectionRow(unreadHeading, ConvoItem::UnreadHeading, tr("Unread"))
          << sectionRow(unreadSeparator, ConvoItem::UnreadSeparator, QString())
          << sectionRow(pinnedHeading, ConvoItem::PinnedHeading, tr("Pinned"))
          << sectionRow(roomHeading, ConvoItem::RoomHeading, tr("Rooms"));
    // Without settings the direct message and bot sections are on.
    const bool dmConvoList = !m_settings || m_settings->dmConvoList();
    dmSectionEnabled = dmConvoList;
    botSectionEnabled = dmConvoList;
    if (!dmConvoList) {
        roomVisibility = All;
        // The footer exists but is hidden and not put into `items`, as there is no section below
        // the rooms to set off.
        sectionRow(roomFooter, ConvoItem::RoomFooter, QString())->hidden = true;
    } else {
        items << sectionRow(roomFooter, ConvoItem::RoomFooter, QString())
              << sectionRow(dmHeading, ConvoItem::DMHeading, tr("Direct Messages"));
    }
    if (botSectionEnabled)
        items << sectionRow(botHeading, ConvoItem::DMBotHeading, tr("BOTS"));
}

// Sends no row signals, so it must run inside a reset. Entries with equal keys may end up in any
// order, because std::sort is not stable.
void ConvoModel::sortItems()
{
    // Drops the entries whose items have been deleted; the loop below calls sortKey without a null
    // test.
    items.removeAll(QPointer<ConvoItem>());
    // Each key is built once, not again in every comparison.
    QList<QPair<QString, QPointer<ConvoItem>>> keyed;
    for (const QPointer<ConvoItem> &item : qAsConst(items))
        keyed.append({item->sortKey(), item});
    std::sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    items.clear();
    for (const auto &entry : qAsConst(keyed))
        items.append(entry.second);
}

void ConvoModel::detachConvoList()
{
    // Set first: in state 2 the slots ignore the conversation list. Attaching a list sets the
    // state back to 1.
    m_modelState = 2;
    // The message models are detached while `items` still leads to them; the items themselves live
    // on in the map.
    for (const QPointer<ConvoItem> &item : qAsConst(items)) {
        if (item && item->getMessageModel())
            item->getMessageModel()->setModelState(MessageModel::Detached);
    }
    beginResetModel();
    items.clear();
    endResetModel();
    emit countChanged();
    if (convoList)
        disconnect(convoList, nullptr, this, nullptr);
    convoList = nullptr;
}

// Works on the shared map and so disposes of the items of all models in the process. Their
// deletion is deferred, and until a model is detached its `items` can hold pointers that have
// turned null.
void ConvoModel::deleteAllConvoItems()
{
    for (const QPointer<ConvoItem> &item : qAsConst(convoItemMap)) {
        if (item)
            item->dispose();
    }
    convoItemMap.clear();
}

// ---- the conversation list's signals ----

bool ConvoModel::isTombstoned(ZemvoConvo *convo) const
{
    // Without room states no conversation counts as tombstoned.
    return m_roomStates && m_roomStates->isTombstoned(convo->vGroupID);
}

// Decides whether a conversation may be listed at all. slotConvoChanged asks again at each change,
// so a conversation can drop out and come back later.
bool ConvoModel::convoValidate(ZemvoConvo *convo) const
{
    if (!convo)
        return false;
    const int type = convo->convoType;
    if (type == ZemvoConvo::Room || type == ZemvoConvo::Group) {
        const bool synced = !m_roomStates || m_roomStates->hasRoomSyncEvents(convo);
        // A room or group without its sync events is still listed while a recovery is pending or
        // with the debug switch on. Without room states it counts as synced.
        if (!synced && convo->getPendingRecovery() == 0 && !ZemvoProcessValues::instance().debugSyncingConvos) {
            qInfo().noquote() << "Convo Validate: not adding convo to UI since it's not fully synced, vgroupId="
                                     + convo->vGroupID;
            return false;
        }
    }
    if (type == ZemvoConvo::Room && convo->getVGroupTag().isEmpty()) {
        qDebug().noquote() << "ConvoModel::convoValidate: dropping room because it has no vgroupTag, vgroupId="
                                  + convo->vGroupID;
        return false;
    }
    // The combined list takes every type; otherwise a model takes rooms and groups, or one-to-one
    // conversations, by its modelType.
    if (combined)
        return true;
    if (modelType == RoomModelType)
        return type == ZemvoConvo::Room || type == ZemvoConvo::Group;
    if (modelType == DMModelType)
        return type == ZemvoConvo::OneToOne;
    return false;
}

// Serves additions and changes alike: a conversation already listed is updated, any other gets a
// new entry.
void ConvoModel::slotConvoAdded(ZemvoDBObject *object)
{
    auto *convo = dynamic_cast<ZemvoConvo *>(object);
    if (m_modelState == 2 || !convo || isTombstoned(convo) || !convoValidate(convo))
        return;
    // Matched by group id and not by pointer, so a second object with the same id updates the
    // existing entry.
    QPointer<ConvoItem> existing = findByConvo(convo);
    if (existing)
        updateExistingItem(existing);
    else
        appendNewItem(convo);
}

// An update that fails, for want of a conversation or a title, leaves the row where it is and
// sends nothing.
void ConvoModel::updateExistingItem(QPointer<ConvoItem> &item)
{
    if (!item->updateFromConvo(currentAndActive(item)))
        return;
    // Moved first, because itemDataChanged looks up the row the item has at that moment.
    repositionItem(item);
    itemDataChanged(item);
    refreshSections();
    if (isCurrentItem(item) && m_activator)
        m_activator->refreshConvoProperties();
}

void ConvoModel::appendNewItem(ZemvoConvo *convo)
{
    // The map may still hold the item, for instance after slotConvoChanged took it out of the
    // list; it then returns with its message model. The signals are connected only on creation, so
    // they go to the model that made the item.
    QPointer<ConvoItem> item = convoItemMap.value(convo);
    if (!item) {
        item = new ConvoItem(convo, this);
        connect(item, &ConvoItem::gotoMsgId, this, &ConvoModel::gotoMsgId);
        relayMessageModel(item->getMessageModel());
        convoItemMap.insert(convo, item);
    }
    // A room made on this device is announced once, when it is first listed.
    const QString madeHere = convo->roomJustCreated.exchange(false) ? convo->vGroupID : QString();
    // A combined model places a new item after it has updated itself; until
    // then it is no row.
    item->hidden = combined && !attaching;
    appendRow(item);
    if (item->getMessageModel())
        item->getMessageModel()->attachMessageList(&convo->messages);
    // These two signals are also sent during the bulk load, so listeners can be called in the
    // middle of a model reset.
    emit countChanged();
    emit itemAdded(item);
    // Tested again, because a listener of itemAdded may have deleted the item.
    if (item) {
        item->updateFromConvo(currentAndActive(item));
        // During the bulk load sortItems places all items together at the end.
        if (!attaching) {
            repositionItem(item);
            refreshSections();
        }
    }
    // Sent last, when the item is up to date and in its place.
    if (!madeHere.isEmpty())
        emit newLocalConvoAdded(madeHere);
}

// The message model's activity reaches the list's listeners through here.
void ConvoModel::relayMessageModel(MessageModel *messages)
{
    if (!messages)
        return;
    connect(messages, &MessageModel::inboxActivity, this, [this](ZemvoCore::ZemvoMessage *message) {
        // Passes on only messages that are ZemvoInbox objects.
        if (auto *inbox = dynamic_cast<ZemvoCore::ZemvoInbox *>(message))
            emit inboxActivity(inbox);
    });
    connect(messages, &MessageModel::messageActivity, this, &ConvoModel::messageActivity);
    connect(messages, &MessageModel::locationShareChanged, this, &ConvoModel::locationShareChanged);
}

// Appends to `items`, announcing the row when the entry is one.
void ConvoModel::appendRow(ConvoItem *item)
{
    const bool row = !attaching && (!rowsSkipHidden || isRow(item));
    // Taken before the append: with three entries, one of them hidden, the new row is number 2. A
    // hidden entry is appended without a signal.
    const int at = rowCount();
    if (row)
        beginInsertRows(QModelIndex(), at, at);
    items.append(item);
    if (row)
        endInsertRows();
}

// Removes the entry but not the item; the caller decides whether to dispose of it. The index must
// be valid.
QPointer<ConvoItem> ConvoModel::takeItemAt(int index)
{
    QPointer<ConvoItem> item = items.at(index);
    // Worked out before the removal; a hidden entry gives -1 and leaves without a row signal.
    const int row = indexToRow(index);
    if (row >= 0)
        beginRemoveRows(QModelIndex(), row, row);
    items.removeAt(index);
    if (row >= 0)
        endRemoveRows();
    // Hidden only after the removal has been announced, or the row count would drop too early.
    if (item)
        item->hidden = true;
    emit countChanged();
    return item;
}

// Compares pointers. Section rows have a null conversation, so a null argument would find one of
// them; both callers rule that out.
int ConvoModel::indexOfConvo(const ZemvoConvo *convo) const
{
    for (int i = 0; i < items.size(); ++i) {
        if (items.at(i) && items.at(i)->getConvo() == convo)
            return i;
    }
    return -1;
}

void ConvoModel::slotConvoDeleted(ZemvoDBObject *object)
{
    auto *convo = dynamic_cast<ZemvoConvo *>(object);
    if (m_modelState == 2 || !convo)
        return;
    const int index = indexOfConvo(convo);
    if (index < 0)
        return;
    // Asked while the entry is still listed, since the activator and the listeners need the answer
    // after it has gone.
    const bool active = isCurrentItem(items.at(index));
    QPointer<ConvoItem> item = takeItemAt(index);
    if (active && m_activator)
        m_activator->deactivateAllConvos();
    // Listeners are told before the item leaves the map and is disposed of, so they can still
    // reach it.
    emit signalConvoDeleted(convo, active);
    refreshSections();
    // The item may have been deleted by a listener in the meantime.
    if (item) {
        convoItemMap.remove(convo);
        item->dispose();
    }
    recomputeUnreadCount();
}

void ConvoModel::slotConvoChanged(ZemvoDBObject *object)
{
    auto *convo = dynamic_cast<ZemvoConvo *>(object);
    if (m_modelState == 2 || !convo)
        return;
    if (convoValidate(convo)) {
        // Goes through the same path as an addition, so a conversation that has just become valid
        // is listed now.
        slotConvoAdded(convo);
    } else if (const int index = indexOfConvo(convo); index >= 0) {
        // No longer valid: the entry goes, while the item stays in the map for a possible return.
        takeItemAt(index);
        refreshSections();
    }
    recomputeUnreadCount();
}

// Adds up all entries, hidden ones included, and sends the signal only when the sum has changed.
void ConvoModel::recomputeUnreadCount()
{
    uint total = 0;
    for (const QPointer<ConvoItem> &item : qAsConst(items)) {
        if (item)
            total += item->unreadCount();
    }
    if (total == m_unreadCount)
        return;
    m_unreadCount = total;
    emit unreadCountChanged();
}

// ---- look-ups ----

QPointer<ConvoItem> ConvoModel::findItem(const std::function<bool(const ConvoItem *)> &match) const
{
    for (const QPointer<ConvoItem> &item : items) {
        if (item && match(item))
            return item;
    }
    return nullptr;
}

QPointer<ConvoItem> ConvoModel::findByConvo(ZemvoConvo *convo) const
{
    if (!convo)
        return nullptr;
    const QString id = convo->vGroupID;
    // Section rows are left out by the test for a conversation.
    return findItem([&id](const ConvoItem *item) { return item->getConvo() && item->vgroupID() == id; });
}

QPointer<ConvoItem> ConvoModel::findByVGroupId(const QString &vgroupId) const
{
    // An empty id is turned away, as it could match a section row. Hidden conversations are found
    // like visible ones.
    if (vgroupId.isEmpty())
        return nullptr;
    return findItem([&vgroupId](const ConvoItem *item) { return item->vgroupID() == vgroupId; });
}

bool ConvoModel::isCurrentItem(const QPointer<ConvoItem> &item) const
{
    return item && m_activator && m_activator->currentItem() == item;
}

bool ConvoModel::currentAndActive(const QPointer<ConvoItem> &item) const
{
    return windowActive && isCurrentItem(item);
}

void ConvoModel::itemDataChanged(QPointer<ConvoItem> &item)
{
    if (attaching) // inside the bulk load's reset
        return;
    // A hidden entry has no row, so nothing is sent for it.
    const int row = item ? indexToRow(indexOfItem(item)) : -1;
    if (row >= 0)
        emit dataChanged(index(row), index(row));
}

void ConvoModel::publishMessageModel(QObject *model)
{
    convoMessagesModel = model;
    if (qmlContext)
        qmlContext->setContextProperty(QStringLiteral("convoMessages"), model);
}

void ConvoModel::setCurrentConvo(QPointer<ConvoItem> &item)
{
    // With a null item the message model published before stays in place.
    if (item)
        publishMessageModel(item->getMessageModel());
    if (!items.isEmpty())
        itemDataChanged(item);
}

// Marks each conversation directly, without asking autoUnlock as ConvoItem::markAllRead(false)
// does.
void ConvoModel::markAllMessagesRead()
{
    // slotConvoChanged can move or remove entries, so the loop runs over a copy and tests the item
    // again after the call.
    const QList<QPointer<ConvoItem>> copy = items;
    for (const QPointer<ConvoItem> &item : copy) {
        if (!item || !item->getConvo() || !item->getConvoModel())
            continue;
        if (item->getConvo()->markAllRead())
            slotConvoChanged(item->getConvo());
        if (item)
            item->refreshPreview(true);
    }
}

QSet<ConvoItem *> ConvoModel::searchConvos(const QString &query) const
{
    QSet<ConvoItem *> found;
    // Trimming serves only to detect a blank query; the search itself uses the text with its
    // spaces.
    if (query.trimmed().isEmpty())
        return found;
    const QString q = query.toLower();
    for (const QPointer<ConvoItem> &item : items) {
        ZemvoConvo *convo = item ? item->getConvo() : nullptr;
        if (!convo)
            continue;
        // The comparison ignores case. The group tag is tried first, then, except for rooms, the
        // ids and display names of the members.
        bool match = convo->getVGroupTag().toLower().contains(q);
        if (!match && !item->isRoom) {
            const QList<ZemvoUser *> members = convo->membership().memberSnapshot();
            for (ZemvoUser *user : members)
                match = match || user->getUserID().toLower().contains(q);
            for (ZemvoUser *user : members)
                match = match || user->getDisplayName(false).toLower().contains(q);
        }
        if (match)
            found.insert(item);
    }
    return found;
}

void ConvoModel::setVisibilityMapping(bool on)
{
    // Hidden entries can be skipped only in the combined list; with the mapping off, every entry
    // of `items` is a row.
    const bool skip = combined && on;
    if (skip == rowsSkipHidden)
        return;
    beginResetModel();
    rowsSkipHidden = skip;
    endResetModel();
}

// Any other name leaves the sorting as it is.
void ConvoModel::setSortTypeByName(const QString &name)
{
    if (name == QLatin1String("time"))
        setSortType(SortTimestamp);
    else if (name == QLatin1String("alpha"))
        setSortType(SortAlphabetic);
}

// ---- invokables ----

bool ConvoModel::showMessages(QString vgroupid)
{
    // The result is true whether or not a conversation was found.
    if (count() > 0 && qmlContext) {
        QPointer<ConvoItem> item = findByVGroupId(vgroupid);
        if (item)
            publishMessageModel(item->getMessageModel());
    }
    return true;
}

QVariant ConvoModel::get(int row)
{
    // A row out of range gives a list of two invalid values.
    return QVariantList{data(index(row), ConvoNameRole), data(index(row), VGroupIDRole)};
}

QString ConvoModel::generateDuration(int callDuration)
{
    return ConvoItem::durationText(callDuration);
}

ConvoItem *ConvoModel::findByVGroupIdQML(QString vgroupId)
{
    QPointer<ConvoItem> item = findByVGroupId(vgroupId);
    // QML may otherwise take over an object without a parent that an invokable returns, and its
    // garbage collector could delete the item while the map still uses it.
    if (item)
        QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    return item;
}

bool ConvoModel::isSelfUserConvoMod(QString vgroupid)
{
    // An unknown id gives false, and in convoModCount 0.
    QPointer<ConvoItem> item = findByVGroupId(vgroupid);
    return item && item->getConvo() && item->getConvo()->masterOfRoom;
}

int ConvoModel::convoModCount(QString vgroupid)
{
    QPointer<ConvoItem> item = findByVGroupId(vgroupid);
    return item && item->getConvo() ? item->getConvo()->membership().moderatorSnapshot().size() : 0;
}

// ---- roles ----

QVariant ConvoModel::data(const QModelIndex &at, int role) const
{
    if (!at.isValid() || at.row() < 0)
        return QVariant();
    // Views count in rows, so the row is translated first; a row past the end becomes -1 and
    // yields an invalid value.
    const int i = rowToIndex(at.row());
    const ConvoItem *item = i >= 0 ? items.at(i).data() : nullptr;
    if (!item)
        return QVariant();
    // Null for a section row, and needed only for CallActiveRole; the other roles read what the
    // item holds, which is as recent as its last update.
    ZemvoConvo *convo = item->getConvo();
    switch (role) {
    case ConvoNameRole: return item->title;
    case ConvoCreatorRole: return item->creatorText;
    case ConvoPurposeRole: return item->description;
    case ConvoUsersRole: return item->convoUsers;
    case DmUserRole: return item->dmUser;
    case UnreadRole: return item->unreadCount();
    case IsRoomRole: return item->isRoom;
    case IsGroupRole: return item->isGroup;
    case IsDMRole: return item->isDM;
    case IsBotRole: return item->isBot;
    case VGroupIDRole: return item->vgroupID();
    case TimestampRole: return item->timestamp;
    case IconRole:
        return item->isRoom ? QStringLiteral("qrc:///images/generic_room_positive.svg")
                            : QStringLiteral("qrc:///images/generic_avatar_positive.svg");
    case IsModeratorRole: return item->isModerator;
    case ConvoModeratorsRole: return item->convoModerators;
    case OutOfNetworkMembersRole: return item->outOfNetworkMembers;
    case ConvoTTLRole: return item->ttl;
    case IsStateSyncedRole: return item->isStateSynced;
    case ConvoBORRole: return item->bor;
    case CallActiveRole: return convo && convo->currentCall.active;
    case SortKeyRole: return item->sortKey();
    case NameKeyRole: return item->nameKey();
    case PreviewMsgRole: return item->previewMsg;
    case PreviewCallingMsgRole: return item->previewCallingMsg;
    case PreviewCallingSubMsgRole: return item->previewCallingSubMsg;
    case PreviewCallIdRole: return item->previewCallId;
    case PreviewTimeRole: return item->previewTime;
    case PreviewUserRole: return item->previewUser;
    case PreviewMsgIdRole: return item->previewMsgId;
    case PreviewMsgLastUpdatedRole: return item->previewMsgLastUpdated;
    case PreviewCallingStateRole: return item->previewCallingState;
    case ConvoUsersCountRole: return item->convoUsersCount;
    case HeadingTypeRole: return item->sectionType;
    case PinnedRole: return item->pinned;
    case UnreadMentionCntRole: return item->bookmark.mentionMsgIds.size();
    case GuardCheckRole: return item->guardCheck;
    case GuardWarningRole: return item->guardLevel.belowRequired;
    case GuardSecurityLevelRole: return item->guardLevel.level;
    case GuardSecurityLevelIdRole: return item->guardLevel.id;
    case GuardLabelRole: return item->guardLabel();
    case GuardTextColorRole: return item->guardTextColor();
    case GuardBgColorRole: return item->guardBgColor();
    default: return QVariant();
    }
}

// SortKeyRole and NameKeyRole are answered by data but have no name here, so QML delegates cannot
// bind to them.
QHash<int, QByteArray> ConvoModel::roleNames() const
{
    return {
        {ConvoNameRole, "convoName"}, {ConvoCreatorRole, "convoCreator"}, {ConvoPurposeRole, "convoPurpose"},
        {ConvoUsersRole, "convoUsers"}, {DmUserRole, "dmUser"}, {UnreadRole, "unread"}, {IsRoomRole, "isRoom"},
        {IsGroupRole, "isGroup"}, {IsDMRole, "isDM"}, {IsBotRole, "isBot"}, {VGroupIDRole, "vgroupID"},
        {TimestampRole, "timestamp"}, {IconRole, "icon"}, {IsModeratorRole, "isModerator"},
        {ConvoModeratorsRole, "convoModerators"}, {OutOfNetworkMembersRole, "outOfNetworkMembers"},
        {ConvoTTLRole, "convoTTL"}, {IsStateSyncedRole, "isStateSynced"}, {ConvoBORRole, "convoBOR"},
        {CallActiveRole, "callActive"}, {PreviewMsgRole, "previewMsg"}, {PreviewCallingMsgRole, "previewCallingMsg"},
        {PreviewCallingSubMsgRole, "previewCallingSubMsg"}, {PreviewCallIdRole, "previewCallId"},
        {PreviewTimeRole, "previewTime"}, {PreviewUserRole, "previewUser"}, {PreviewMsgIdRole, "previewMsgId"},
        {PreviewMsgLastUpdatedRole, "previewMsgLastUpdated"}, {PreviewCallingStateRole, "previewCallingState"},
        {ConvoUsersCountRole, "convoUsersCount"}, {HeadingTypeRole, "headingType"}, {PinnedRole, "pinned"},
        {UnreadMentionCntRole, "unreadMentionCnt"}, {GuardCheckRole, "guardCheck"},
        {GuardWarningRole, "guardWarning"}, {GuardSecurityLevelRole, "guardSecurityLevel"},
        {GuardSecurityLevelIdRole, "guardSecurityLevelId"}, {GuardLabelRole, "guardLabel"},
        {GuardTextColorRole, "guardTextColor"}, {GuardBgColorRole, "guardBgColor"},
    };
}
