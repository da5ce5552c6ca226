// Placement of the conversation list's rows: where an item goes after it
// changed, when section headings, the unread separator and the rooms
// footer are rows, collapsing and expanding sections, the sort type and
// keyboard navigation. Only a combined model has sections.
//
// Every change goes through three primitives (showItem, hideItem,
// moveItem) that announce what it does to the rows of the current mapping:
// showing is an insertion, hiding a removal, moving a move. While the
// sorted view searches (every entry is a row) showing and hiding change no
// row and announce nothing.
#include "ConvoModel.h"

#include "ConvoActivator.h"

#include <QDebug>

// Has to announce the insertion before the flag changes, and the item has no row yet, so its
// future row is counted by hand from the entries in front of it. Null and already visible items
// are ignored, so callers may pass either.
void ConvoModel::showItem(ConvoItem *item)
{
    if (!item || !item->hidden)
        return;
    const int index = indexOfItem(item);
    // An item that is not in the list, or a mapping that keeps hidden entries as rows, needs only
    // the flag.
    if (index < 0 || !rowsSkipHidden) {
        item->hidden = false;
        return;
    }
    // With a visible, a hidden and then this entry, the count is 1, so the item becomes the second
    // row.
    int row = 0;
    for (int i = 0; i < index; ++i)
        row += isRow(items.at(i)) ? 1 : 0;
    beginInsertRows(QModelIndex(), row, row);
    item->hidden = false;
    endInsertRows();
    emit countChanged();
}

void ConvoModel::hideItem(ConvoItem *item)
{
    if (!item || item->hidden)
        return;
    const int index = indexOfItem(item);
    if (index < 0 || !rowsSkipHidden) {
        item->hidden = true;
        return;
    }
    // The item is still a row here, so indexToRow can be asked directly; once the flag is set, it
    // would no longer have one.
    const int row = indexToRow(index);
    beginRemoveRows(QModelIndex(), row, row);
    item->hidden = true;
    endRemoveRows();
    emit countChanged();
}

// Moves the entry at `from` so that it ends at index `to`.
void ConvoModel::moveItem(int from, int to)
{
    if (from == to || from < 0 || to < 0 || from >= items.size() || to >= items.size()) {
        if (from != to)
            qDebug() << "error moving(1)" << from << to;
        return;
    }
    const int sourceRow = indexToRow(from);
    // An entry without a row changes place silently, as the views never knew of it.
    if (sourceRow < 0) {
        items.move(from, to);
        return;
    }
    // The row it ends at: the rows before `to` once it is taken out.
    QList<QPointer<ConvoItem>> without = items;
    without.removeAt(from);
    // With entries A, hidden h, B and C, moving A from 0 to 2 leaves h, B, C; only B counts before
    // index 2, so A ends at row 1.
    int finalRow = 0;
    for (int i = 0; i < to; ++i)
        finalRow += (!rowsSkipHidden || isRow(without.at(i))) ? 1 : 0;
    // The entry passed only hidden neighbours. Qt refuses a move of a row onto itself, so the list
    // changes without an announcement.
    if (finalRow == sourceRow) {
        items.move(from, to);
        return;
    }
    // Qt counts the destination with the moved row still in place, so a move down needs one more:
    // from row 0 to end at row 1, the destination is 2.
    const int destination = finalRow > sourceRow ? finalRow + 1 : finalRow;
    if (!beginMoveRows(QModelIndex(), sourceRow, sourceRow, QModelIndex(), destination))
        return;
    items.move(from, to);
    endMoveRows();
}

// Finds the place where the item belongs now and takes it there through the primitives. The order
// of hiding, moving and showing decides which change the views see.
void ConvoModel::repositionItem(QPointer<ConvoItem> &item)
{
    if (!unreadHeading || !item)
        return;
    const int from = indexOfItem(item);
    if (from < 0)
        return;
    const FoundPosition position = findInsertPosition(item);
    // The position is an index in the list that still holds the item. Taking the item out shifts
    // later entries down by one: from 2 with position 5, the target is 4.
    const int target = from < position.index ? position.index - 1 : position.index;
    // The value 2 is set by cleanupForcedPositions. The item is hidden first, so that the views
    // see one removal and the move that follows has no row to announce.
    if (item->forcedPosition == 2 && !isCurrentItem(item)) {
        hideItem(item);
        item->forcedPosition = 0;
        moveItem(from, target);
        return;
    }
    // Moving while still hidden makes the change a single insertion at the final place.
    if (item->hidden) {
        moveItem(from, target);
        showItem(item);
        return;
    }
    moveItem(from, target);
}

QList<ConvoItem *> ConvoModel::sectionItems(int type) const
{
    QList<ConvoItem *> found;
    for (const QPointer<ConvoItem> &item : items) {
        if (item && item->sectionType == type)
            found.append(item);
    }
    return found;
}

void ConvoModel::storeSectionCount(int &stored, int value, void (ConvoModel::*signal)())
{
    // An unchanged count emits nothing, so refreshSections can be called freely.
    if (stored == value)
        return;
    stored = value;
    emit(this->*signal)();
}

// Shows a hidden section row at its place, or hides a visible one.
void ConvoModel::refreshHeading(QPointer<ConvoItem> &heading, bool wanted)
{
    if (!heading)
        return;
    if (wanted && heading->hidden)
        repositionItem(heading);
    else if (!wanted && !heading->hidden)
        hideItem(heading);
}

// Brings counts, headings, footer and room limit in line with the items. The counts include hidden
// items, so a collapsed section with pinned items keeps its heading.
void ConvoModel::refreshSections()
{
    if (!combined)
        return;
    storeSectionCount(m_pinnedSectionCount, sectionItems(ConvoItem::PinnedItem).size(),
                      &ConvoModel::pinnedSectionCountChanged);
    storeSectionCount(m_roomSectionCount, sectionItems(ConvoItem::RoomItem).size(),
                      &ConvoModel::roomSectionCountChanged);
    storeSectionCount(m_dmSectionCount, sectionItems(ConvoItem::DMItem).size(), &ConvoModel::dmSectionCountChanged);
    storeSectionCount(m_dmBotSectionCount, sectionItems(ConvoItem::DMBotItem).size(),
                      &ConvoModel::dmBotSectionCountChanged);
    refreshHeading(pinnedHeading, m_pinnedSectionCount > 0);
    const bool unread = !sectionItems(ConvoItem::UnreadItem).isEmpty();
    // Acts only when the heading's state differs from what is needed; the separator follows the
    // heading.
    if (unreadHeading && unread != !unreadHeading->hidden) {
        refreshHeading(unreadHeading, unread);
        refreshHeading(unreadSeparator, unread);
    }
    // The footer is settled before the limit, because keepRoomLimit does nothing while the footer
    // is hidden.
    refreshRoomFooter();
    keepRoomLimit();
}

void ConvoModel::refreshRoomFooter()
{
    if (!roomFooter || !dmSectionEnabled)
        return;
    const QList<ConvoItem *> rooms = sectionItems(ConvoItem::RoomItem);
    const int n = rooms.size();
    // The footer is wanted with more rooms than the limit, and also with none at all.
    if (roomVisibility != None && (n > roomLimit || n == 0) && roomFooter->hidden) {
        repositionItem(roomFooter);
        return;
    }
    // The rooms fit within the limit, so the footer goes and rooms that were hidden behind it come
    // back.
    if (n >= 1 && n <= roomLimit && !roomFooter->hidden) {
        hideItem(roomFooter);
        const int visible = int(std::count_if(rooms.begin(), rooms.end(), [](ConvoItem *r) { return !r->hidden; }));
        if (visible < roomLimit) {
            for (ConvoItem *room : rooms)
                showItem(room);
        }
    }
}

// At Some with the footer shown: exactly the first roomLimit rooms are rows.
void ConvoModel::keepRoomLimit()
{
    if (roomVisibility != Some || !roomFooter || roomFooter->hidden)
        return;
    const QList<ConvoItem *> rooms = sectionItems(ConvoItem::RoomItem);
    int visible = int(std::count_if(rooms.begin(), rooms.end(), [](ConvoItem *r) { return !r->hidden; }));
    // Fills up from the front when too few rooms are visible, for instance after a visible room
    // has left the section.
    for (ConvoItem *room : rooms) {
        if (visible >= roomLimit || rooms.size() <= roomLimit)
            break;
        if (room->hidden) {
            showItem(room);
            ++visible;
        }
    }
    // Only visible rooms are counted: with a limit of 3 and five visible rooms, the fourth and
    // fifth are hidden.
    int seen = 0;
    for (ConvoItem *room : rooms) {
        if (room->hidden)
            continue;
        if (++seen > roomLimit)
            hideItem(room);
    }
}

// ---- section visibility ----

void ConvoModel::setFamilyVisibility(ConvoSectionVisibility &stored, ConvoSectionVisibility value, int itemType,
                                     const char *refusal)
{
    // Only the room section has a partial state; the request is dropped and the stored value
    // stays.
    if (value == Some) {
        qDebug() << refusal;
        return;
    }
    if (value == stored)
        return;
    const QList<ConvoItem *> section = sectionItems(itemType);
    if (value == None) {
        for (ConvoItem *item : section)
            hideItem(item);
        // The current conversation stays visible in a collapsed section, so it is shown again
        // after the others are hidden.
        QPointer<ConvoItem> current = m_activator ? m_activator->currentItem() : nullptr;
        if (current && section.contains(current))
            showItem(current);
    } else {
        for (ConvoItem *item : section)
            showItem(item);
    }
    stored = value;
}

void ConvoModel::setPinnedSectionVisibility(ConvoModel::ConvoSectionVisibility visibility)
{
    setFamilyVisibility(pinnedVisibility, visibility, ConvoItem::PinnedItem,
                        "Error, incorrect Pinned section visibility specified");
}

void ConvoModel::setDmSectionVisibility(ConvoModel::ConvoSectionVisibility visibility)
{
    setFamilyVisibility(dmVisibility, visibility, ConvoItem::DMItem,
                        "Error, incorrect DM section visibility specified");
}

void ConvoModel::setDmBotSectionVisibility(ConvoModel::ConvoSectionVisibility visibility)
{
    setFamilyVisibility(dmBotVisibility, visibility, ConvoItem::DMBotItem,
                        "Error, incorrect DM BOT section visibility specified");
}

// Each change of state has its own path, since the rooms to touch depend on the state being left.
// Without rooms the request is dropped and the stored state stays as it was.
void ConvoModel::setRoomSectionVisibility(ConvoModel::ConvoSectionVisibility visibility)
{
    const QList<ConvoItem *> rooms = sectionItems(ConvoItem::RoomItem);
    if (visibility == roomVisibility || rooms.isEmpty())
        return;
    const int n = rooms.size();
    QPointer<ConvoItem> current = m_activator ? m_activator->currentItem() : nullptr;
    // The position counts from 1: indexOf gives -1 for an item that is no room, which becomes 0.
    const int currentPosition = current ? rooms.indexOf(current) + 1 : 0; // 0: not a room
    if (visibility == None) {
        for (ConvoItem *room : rooms)
            hideItem(room);
        hideItem(roomFooter);
        if (currentPosition > 0)
            showItem(current);
        roomVisibility = None;
        return;
    }
    if (roomVisibility == None) {
        int shown = n;
        if (visibility == Some) {
            shown = std::min(roomLimit, n);
            // The current room must be among those shown: with a limit of 5, 12 rooms and the
            // current one eighth, the first eight appear.
            if (currentPosition > roomLimit)
                shown = std::min(currentPosition, n);
        }
        for (int i = 0; i < n; ++i) {
            if (i < shown)
                showItem(rooms.at(i));
            else
                hideItem(rooms.at(i));
        }
        // The footer is needed for All when there are more rooms than the limit, and for Some when
        // rooms stay hidden.
        const bool footer = visibility == All ? n > roomLimit : dmSectionEnabled && shown < n;
        if (footer && dmSectionEnabled)
            repositionItem(roomFooter);
        roomVisibility = visibility;
        return;
    }
    if (visibility == Some) { // from All
        // Nothing would be hidden, so the state remains All.
        if (n <= roomLimit)
            return;
        for (int i = roomLimit; i < n; ++i)
            hideItem(rooms.at(i));
        roomVisibility = Some;
        return;
    }
    for (ConvoItem *room : rooms) // from Some to All
        showItem(room);
    roomVisibility = All;
}

// ---- sort type, forced positions, navigation ----

void ConvoModel::setSortType(SortType type)
{
    if (!combined || type == m_sortType)
        return;
    // The sections are opened before the reset starts, because their row insertions must not be
    // announced inside it.
    setPinnedSectionVisibility(All);
    setRoomSectionVisibility(All);
    setDmSectionVisibility(All);
    setDmBotSectionVisibility(All);
    beginResetModel();
    m_sortType = type;
    sortItems();
    endResetModel();
}

void ConvoModel::ensureVisibilityOfConvo(QString vgroupId)
{
    if (vgroupId.isEmpty())
        return;
    QPointer<ConvoItem> item = findByVGroupId(vgroupId);
    if (!item || !item->hidden)
        return;
    switch (item->sectionType) {
    case ConvoItem::PinnedItem:
        setPinnedSectionVisibility(All);
        break;
    case ConvoItem::RoomItem:
        // Reveals this one room without expanding the section. The mark lets
        // cleanupForcedPositions find the room later and take it back.
        item->forcedPosition = 1;
        repositionItem(item);
        break;
    case ConvoItem::DMItem:
        setDmSectionVisibility(All);
        break;
    case ConvoItem::DMBotItem:
        setDmBotSectionVisibility(All);
        break;
    default:
        break;
    }
}

void ConvoModel::cleanupForcedPositions()
{
    // Loops over a copy, because repositionItem reorders the list underneath.
    const QList<QPointer<ConvoItem>> copy = items;
    for (QPointer<ConvoItem> item : copy) {
        // The current conversation keeps its mark, so a later call can still release it.
        if (!item || item->forcedPosition != 1 || isCurrentItem(item))
            continue;
        qDebug() << "cleaning up forced convo position" << item->vgroupID();
        // With 2, repositionItem hides the item and clears the mark.
        item->forcedPosition = 2;
        repositionItem(item);
    }
    refreshSections();
}

QString ConvoModel::getNextConvoVGroupID(ModelType model, bool down)
{
    const int type = model == RoomModelType ? ConvoItem::RoomItem
                     : model == DMModelType ? ConvoItem::DMItem
                                            : -1;
    if (type < 0)
        return QString();
    QPointer<ConvoItem> current = m_activator ? m_activator->currentItem() : nullptr;
    if (current && !current->hidden && current->sectionType == type) {
        // Only the direct neighbour counts: at an end of the list, or beside an entry that is not
        // a row, the result is empty.
        const int next = indexOfItem(current) + (down ? 1 : -1);
        if (next >= 0 && next < items.size() && isRow(items.at(next)))
            return items.at(next)->vgroupID();
        return QString();
    }
    // Without a visible current item of this type, navigation starts at the first matching row,
    // whatever the direction.
    for (const QPointer<ConvoItem> &item : qAsConst(items)) {
        if (isRow(item) && item->sectionType == type)
            return item->vgroupID();
    }
    return QString();
}
