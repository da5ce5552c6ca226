#include "MessageModel.h"

#include "MessageModelOwner.h"

#include "ZemvoBodyContent.h"
#include "ZemvoConvo.h"
#include "ZemvoConvoRecords.h"
#include "ZemvoMessage.h"
#include "ZemvoMessageList.h"
#include "ZemvoMessageTypes.h"
#include "ZemvoReactionList.h"

#include <QDebug>
#include <QQmlEngine>
#include <QRegularExpression>

#include <algorithm>

using ZemvoCore::ZemvoMessage;

MessageModel::MessageModel(MessageModelOwner *owner, QObject *parent)
    : QAbstractListModel(parent)
    , m_owner(owner)
{
    // The room history shows the control messages newest first.
    m_ctlMsgProxy.setSourceModel(this);
    m_ctlMsgProxy.setSortRole(TimeStampRole);
    m_ctlMsgProxy.setDynamicSortFilter(true);
    m_ctlMsgProxy.sort(0, Qt::AscendingOrder);
}

MessageModel::~MessageModel()
{
    m_ctlMsgProxy.setSourceModel(nullptr);
    for (const QPointer<MessageItem> &item : qAsConst(m_items))
        delete item.data();
}

ZemvoCore::ZemvoConvo *MessageModel::convo() const
{
    return m_owner ? m_owner->ownerConvo() : nullptr;
}

MessageItem *MessageModel::itemAt(int row) const
{
    return row >= 0 && row < m_items.size() ? m_items.at(row).data() : nullptr;
}

int MessageModel::rowOfMessage(const ZemvoMessage *message) const
{
    const MessageItem *item = m_byMessage.value(message);
    if (!item)
        return -1;
    // The rows of the item's time first; an item populated since it was
    // ordered may have another time.
    for (int i = m_keys.indexOf(item->sortKey()); i >= 0; i = m_keys.indexOf(item->sortKey(), i + 1)) {
        if (m_items.at(i) == item)
            return i;
    }
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i) == item)
            return i;
    }
    return -1;
}

// ---- attaching ----

void MessageModel::attachMessageList(ZemvoMessageList *list)
{
    clearItems();
    m_keysOrdered = true;
    m_messageList = list;
    if (!list)
        return;
    QList<ZemvoDBObject *> objects = list->lockAndGetItems(false);
    QList<ZemvoMessage *> messages;
    for (ZemvoDBObject *object : qAsConst(objects)) {
        if (auto *message = dynamic_cast<ZemvoMessage *>(object))
            messages.append(message);
    }
    std::stable_sort(messages.begin(), messages.end(), [](const ZemvoMessage *a, const ZemvoMessage *b) {
        return a->timestamp != b->timestamp ? a->timestamp > b->timestamp : a->usec > b->usec;
    });
    QList<QPointer<MessageItem>> made;
    for (ZemvoMessage *message : qAsConst(messages)) {
        if (message->type != ZemvoBodyContent::MsgType_FileShare && message->bodyText.isEmpty())
            continue;
        auto *item = new MessageItem(message, this);
        if (m_owner)
            m_owner->trackMention(item, item->isRead());
        made.append(item);
    }
    if (!made.isEmpty()) {
        beginInsertRows(QModelIndex(), 0, made.size() - 1);
        m_items = made;
        m_keys.reserve(made.size());
        for (const QPointer<MessageItem> &item : qAsConst(made)) {
            m_keys.append(item->sortKey());
            m_byMessage.insert(item->getMessage(), item);
        }
        endInsertRows();
    }
    connect(list, &ZemvoNotifyList::addedItem, this, &MessageModel::slotConvoMessageAdded);
    connect(list, &ZemvoNotifyList::changedItem, this, &MessageModel::slotConvoMessageAdded);
    connect(list, &ZemvoNotifyList::deletedItem, this, &MessageModel::slotConvoMessageDeleted);
    connect(list, &ZemvoNotifyList::resetList, this, &MessageModel::slotMessageModelReset);
    list->unlock();
    emit countChanged();
    if (m_owner)
        m_owner->updateUnreadState(QString());
}

void MessageModel::detachMessageList()
{
    m_closing = true;
    beginResetModel();
    clearItems();
    if (m_messageList)
        disconnect(m_messageList, nullptr, this, nullptr);
    m_messageList = nullptr;
    m_owner = nullptr;
    endResetModel();
}

// ---- notify-list slots ----

void MessageModel::slotConvoMessageAdded(ZemvoDBObject *object)
{
    auto *message = dynamic_cast<ZemvoMessage *>(object);
    if (m_modelState == Detached || !message)
        return;
    if (rowOfMessage(message) >= 0) {
        slotConvoMessageChanged(object);
        return;
    }
    const int msgClass = ZemvoCore::getMsgClass(message->type);
    if (msgClass == ZemvoCore::MsgClass_Control) {
        if (!message->bodyText.isEmpty())
            addItem(message);
        return;
    }
    addItem(message);
    if (message->isInbox() && msgClass != ZemvoCore::MsgClass_Call && !message->isRead)
        emit inboxActivity(message);
    emit messageActivity(message);
}

void MessageModel::slotConvoMessageChanged(ZemvoDBObject *object)
{
    auto *message = dynamic_cast<ZemvoMessage *>(object);
    if (m_modelState == Detached || !message)
        return;
    const int i = rowOfMessage(message);
    if (i < 0)
        return;
    MessageItem *item = m_items.at(i);
    const bool moved = item->populate(message);
    m_keys[i] = item->sortKey();
    if (!moved) {
        emit dataChanged(index(0), index(i));
        return;
    }
    const int target = moveTargetRow(item, i);
    if (target == i && i + 1 < m_keys.size() && m_keys.at(i) < m_keys.at(i + 1))
        m_keysOrdered = false; // its time went back: it keeps its row
    if (target == i) {
        emit dataChanged(index(i), index(i));
        return;
    }
    beginMoveRows(QModelIndex(), i, i, QModelIndex(), target);
    m_items.move(i, target);
    m_keys.move(i, target);
    endMoveRows();
}

void MessageModel::slotConvoMessageDeleted(ZemvoDBObject *object)
{
    auto *message = dynamic_cast<ZemvoMessage *>(object);
    if (m_modelState == Detached || !message)
        return;
    removeItem(rowOfMessage(message));
}

void MessageModel::slotMessageModelReset()
{
    if (m_modelState == Detached)
        return;
    const int pruned = clearItems();
    // The room name is user data: it stays out of the log.
    ZemvoCore::ZemvoConvo *conversation = convo();
    const QString vGroupID = conversation ? conversation->vGroupID : QString();
    qDebug().nospace().noquote() << "CACHE MAINTENANCE (cache reset): " << pruned << " messages pruned ("
                                 << (conversation ? QStringLiteral("<redacted>") : QString()) << ", " << vGroupID
                                 << ")";
}

// ---- rows ----

int MessageModel::insertionRow(const MessageItem *item) const
{
    const qint64 key = item->sortKey();
    const auto newer = [key](qint64 existing) { return key < existing; };
    if (m_keysOrdered)
        return int(std::partition_point(m_keys.cbegin(), m_keys.cend(), newer) - m_keys.cbegin());
    int s = 0;
    while (s < m_keys.size() && newer(m_keys.at(s)))
        ++s;
    return s;
}

// Rows move only towards the newest end: a message whose time went back
// keeps its row.
int MessageModel::moveTargetRow(const MessageItem *item, int row) const
{
    const qint64 key = item->sortKey();
    int c = 0;
    while (c < row && m_keys.at(c) > key)
        ++c;
    return c;
}

void MessageModel::refreshNeighbours(int first, int last, const char *operation)
{
    if (!m_owner || !m_owner->isCurrentConvo() || m_items.isEmpty())
        return;
    const QModelIndex top = index(first);
    const QModelIndex bottom = index(last);
    if (!top.isValid() || !bottom.isValid()) {
        qDebug() << QStringLiteral("MessageModel::%1: model index isn't valid ").arg(QLatin1String(operation))
                 << top.isValid() << bottom.isValid();
        return;
    }
    emit dataChanged(top, bottom, {CanShowDayRole, CanShowBadgeRole});
}

void MessageModel::addItem(ZemvoMessage *message)
{
    if (!message)
        return;
    QPointer<MessageItem> item = new MessageItem(message, this);
    if (item->messageText().isEmpty()) {
        item->deleteLater();
        return;
    }
    const int s = insertionRow(item);
    beginInsertRows(QModelIndex(), s, s);
    m_items.insert(s, item);
    m_keys.insert(s, item->sortKey());
    m_byMessage.insert(message, item);
    endInsertRows();
    if (m_owner)
        m_owner->trackMention(item, item->isRead());
    emit countChanged();
    emit itemAdded(item);
    refreshNeighbours(std::max(s - 1, 0), s, "addItem");
    if (m_owner) {
        // An older page joining below a row the preview shows leaves it.
        if (previewMayChange(s))
            m_owner->refreshPreview();
        m_owner->updateUnreadState(QString());
    }
}

bool MessageModel::previewMayChange(int row) const
{
    // Such a row is what the preview shows whether or not messages unlock
    // on their own (see latestPreviewItem).
    for (int r = 0; r < row; ++r) {
        const MessageItem *item = m_items.at(r);
        const ZemvoMessage *message = item ? item->getMessage() : nullptr;
        if (message && !message->isHidden && (item->isRead() || message->bor > 0))
            return false;
    }
    return true;
}

void MessageModel::removeItem(int row)
{
    if (row < 0 || row >= m_items.size())
        return;
    qDebug() << "removing message " << row;
    beginRemoveRows(QModelIndex(), row, row);
    QPointer<MessageItem> item = m_items.takeAt(row);
    m_keys.removeAt(row);
    if (item)
        m_byMessage.remove(item->getMessage());
    endRemoveRows();
    emit countChanged();
    refreshNeighbours(std::max(row - 1, 0), std::min(row, int(m_items.size()) - 1), "removeItem");
    if (m_owner)
        m_owner->refreshPreview();
    if (item && item->isInbox() && !item->isRead() && m_owner)
        m_owner->updateUnreadState(item->msgId());
    if (item)
        item->deleteLater();
}

int MessageModel::clearItems()
{
    if (m_items.isEmpty())
        return 0;
    beginRemoveRows(QModelIndex(), 0, m_items.size() - 1);
    QList<QPointer<MessageItem>> taken;
    while (!m_items.isEmpty())
        taken.append(m_items.takeLast());
    m_keys.clear();
    m_keysOrdered = true;
    m_byMessage.clear();
    endRemoveRows();
    emit countChanged();
    int deleted = 0;
    for (const QPointer<MessageItem> &item : qAsConst(taken)) {
        if (item) {
            item->deleteLater();
            ++deleted;
        }
    }
    return deleted;
}

QPointer<MessageItem> MessageModel::findItemById(const QString &msgId) const
{
    int row = -1;
    return findRowByMsgId(msgId, row);
}

QPointer<MessageItem> MessageModel::findRowByMsgId(const QString &msgId, int &row) const
{
    const QList<QPointer<MessageItem>> rows = m_items;
    for (row = 0; row < rows.size(); ++row) {
        if (rows.at(row) && rows.at(row)->msgId() == msgId)
            return rows.at(row);
    }
    row = -1;
    return nullptr;
}

QPointer<MessageItem> MessageModel::findByTimestamp(qint64 usec, int &row) const
{
    for (row = 0; row < m_items.size(); ++row) {
        if (m_items.at(row) && m_items.at(row)->timestampKey() == usec)
            return m_items.at(row);
    }
    row = -1;
    return nullptr;
}

void MessageModel::messageRefresh()
{
    if (m_items.isEmpty())
        return;
    const QModelIndex top = index(0);
    const QModelIndex bottom = index(m_items.size() - 1);
    if (!top.isValid() || !bottom.isValid()) {
        qDebug() << "MessageModel::messageRefresh: model index isn't valid " << top.isValid() << bottom.isValid();
        return;
    }
    emit dataChanged(top, bottom);
}

void MessageModel::refreshRow(int row)
{
    if (row < 0 || row >= m_items.size())
        return;
    emit dataChanged(index(row), index(row));
}

namespace {
QString &sentMarkName()
{
    static QString name;
    return name;
}
} // namespace

void MessageModel::setSentMarkImage(const QString &name)
{
    sentMarkName() = name;
}

QString MessageModel::sentMarkImage()
{
    return sentMarkName();
}

void MessageModel::updateRemainingTTLs()
{
    for (int i = 0; i < m_items.size() && !m_closing; ++i) {
        MessageItem *item = m_items.at(i);
        if (!item || !item->needsUpdatingRemainingTTL())
            continue;
        const QModelIndex at = index(i);
        if (!at.isValid()) {
            qDebug() << "MessageModel::updateRemainingTTLs: model index isn't valid " << at.isValid();
            continue;
        }
        emit dataChanged(at, at);
    }
}

// ---- invokables ----

bool MessageModel::loadLinkPreviewImages(const QString &msgId)
{
    QPointer<MessageItem> item = findItemById(msgId);
    return item && item->loadLinkPreviewImages();
}

QObject *MessageModel::findItem(const QString &msgId, int)
{
    if (msgId.isEmpty())
        return nullptr;
    QPointer<MessageItem> item = findItemById(msgId);
    if (item)
        QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    return item;
}

void MessageModel::showMoreText(int row)
{
    MessageItem *item = itemAt(row);
    if (item && item->showMore())
        emit dataChanged(index(row), index(row),
                         {MoreMsgTextsRole, IsTruncatedRole, ExpandStepRole, ShowMoreLabelRole, ShowLessLabelRole});
}

void MessageModel::showLessText(int row)
{
    MessageItem *item = itemAt(row);
    if (item && item->showLess())
        emit dataChanged(index(row), index(row),
                         {MoreMsgTextsRole, IsTruncatedRole, ExpandStepRole, ShowMoreLabelRole, ShowLessLabelRole});
}

void MessageModel::setProcessedMessageText(int i, const QString &t)
{
    setData(index(i), t, ProcessedMsgRole);
}

void MessageModel::setStrippedProcessedMessageText(int i, const QString &t)
{
    setData(index(i), t, StrippedProcessedMsgRole);
}

void MessageModel::setProcessingMsg(int i, bool flag)
{
    setData(index(i), flag, ProcessingRole);
}

void MessageModel::cacheMessages(int loadedIndex)
{
    if (ZemvoCore::ZemvoConvo *conversation = convo())
        conversation->prefetchForRow(loadedIndex);
}

bool MessageModel::convoActive()
{
    return m_owner && m_owner->isCurrentConvo();
}

uint MessageModel::unreadMsgCnt()
{
    ZemvoCore::ZemvoConvo *conversation = convo();
    return conversation ? uint(std::max(0, conversation->unreadMessages)) : 0;
}

QSortFilterProxyModel *MessageModel::sortedCtlMsgModel()
{
    QQmlEngine::setObjectOwnership(&m_ctlMsgProxy, QQmlEngine::CppOwnership);
    return &m_ctlMsgProxy;
}

// ---- model interface ----

int MessageModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_items.size();
}

bool MessageModel::setData(const QModelIndex &at, const QVariant &value, int role)
{
    if (!at.isValid() || at.row() >= m_items.size())
        return false;
    MessageItem *item = m_items.at(at.row());
    if (!item) {
        qDebug() << "NULL message item found!";
        return false;
    }
    switch (role) {
    case PendingReadRole:
        item->setPendingRead(value.toBool());
        break;
    case ProcessingRole:
        item->setProcessing(value.toBool());
        break;
    case ProcessedMsgRole:
        item->setProcessedText(value.toString());
        break;
    case StrippedProcessedMsgRole:
        item->setStrippedProcessedText(value.toString());
        break;
    case IsVisible:
        item->setIsVisible(value.toBool());
        break;
    case IsCleanup:
        if (value.toBool())
            item->dropDisplayCache();
        return true;
    default:
        return false;
    }
    emit dataChanged(at, at, {role});
    return true;
}

namespace {

// One of the sorted views of a message's reactions, owned by the message.
QVariant reactionView(const MessageItem *item, int role)
{
    ZemvoCore::ZemvoReactionList *list = item->reactionList();
    if (!list)
        return QVariant::fromValue<QObject *>(nullptr);
    QObject *view = role == MessageModel::ReactionModelByType ? static_cast<QObject *>(list->sortedByType())
                                                               : static_cast<QObject *>(list->sortedByVotes());
    QQmlEngine::setObjectOwnership(view, QQmlEngine::CppOwnership);
    return QVariant::fromValue(view);
}

} // namespace

QVariant MessageModel::data(const QModelIndex &at, int role) const
{
    if (m_closing || !at.isValid() || at.row() >= m_items.size())
        return QVariant();
    MessageItem *item = m_items.at(at.row());
    if (!item)
        return QVariant();
    QVariant value = computedValue(item, at.row(), role);
    if (value.isValid())
        return value;
    value = fileValue(item, role);
    if (value.isValid())
        return value;
    value = callValue(item, role);
    if (value.isValid())
        return value;
    return itemValue(item, role);
}

void MessageModel::requestLinkImages(MessageItem *item) const
{
    ZemvoMessage *message = item->getMessage();
    if (!message || message->metadata.linkImageGuid.isEmpty() || item->linkImagesReferenced())
        return;
    emit const_cast<MessageModel *>(this)->linkImagesWanted(message, message->metadata.linkImageGuid,
                                                            message->metadata.linkImageKey,
                                                            message->metadata.linkImageDomain);
}

QVariant MessageModel::computedValue(MessageItem *item, int row, int role) const
{
    MessageItem *older = itemAt(row + 1);
    ZemvoMessage *message = item->getMessage();
    switch (role) {
    case MsgRole:
        requestLinkImages(item);
        return item->messageText();
    case PlainPieceRole:
        return item->plainLeadText();
    case CanShowBadgeRole: {
        if (!older)
            return true;
        static const QList<int> breaks = {MessageItem::ControlCreateRoom, MessageItem::Control,
                                          MessageItem::KeyVerification, MessageItem::Call};
        return breaks.contains(older->msgType()) || older->senderUserId() != item->senderUserId();
    }
    case CanShowDayRole:
        return !older || older->timeStamp().date() != item->timeStamp().date();
    case TimeStampRole:
        return item->isSending() || item->canResend() ? QVariant(QDateTime()) : QVariant(item->timeStamp());
    case RemainingTtlRole:
        return item->isSending() ? tr("SENDING...") : item->remainingttl();
    case IsSecureRoomRole:
        return m_owner && m_owner->isSecureRoomList();
    case ConvoIdRole:
        return convo() ? convo()->vGroupID : QString();
    case StatusImageRole:
        return item->statusImage(); // empty while sending or resendable: the item's own rule
    case CanShowErrorMsgsRole:
        return item->hasErrors() && item->canResend() ? 1 : 0;
    case CreateRoomNameRole:
        return m_owner ? m_owner->roomName() : QString();
    case CreateRoomPurposeRole:
        return m_owner ? m_owner->roomPurpose() : QString();
    case CreateRoomCreatorRole:
        return m_owner ? m_owner->roomCreator() : QString();
    case ReplyToMsgId:
        item->linkReplyReference();
        return item->replyToMsgId();
    case ReactionModelByType:
    case ReactionModelByVotes:
        return reactionView(item, role);
    case LastUnreadBookmarkInConvo:
        return m_owner && m_owner->unreadBookmarkShown();
    case IsHidden:
        return message && message->isHidden;
    case IsCleanup:
        return QVariant();
    case ControlMsgModel:
        return QVariant::fromValue(const_cast<MessageModel *>(this)->sortedCtlMsgModel());
    case ControlMsgChangeMask:
        return message ? message->settingsChangeMask() : 0;
    case ControlMsgGeneralActionText:
        return message ? message->controlMessageText(QString()) : QString();
    case ControlMsgDetailedActionText:
        return message ? message->controlMessageDetailText() : QString();
    case ErrorMsgType:
        return int(item->errorMsgType());
    default:
        return QVariant();
    }
}

QVariant MessageModel::fileValue(MessageItem *item, int role) const
{
    switch (role) {
    case FileBasicTypeRole:
        return item->basicType();
    case FileBasicExtensionRole:
        return item->basicExtension();
    case FileThumbImgRole:
        return item->thumbImg();
    case FilePreviewImgRole:
        return item->previewImg();
    case FileOrigImgHeightRole:
        return item->origImgHeight();
    case FileOrigImgWidthRole:
        return item->origImgWidth();
    case FilePreviewImgHeightRole:
        return item->previewImgHeight();
    case FilePreviewImgWidthRole:
        return item->previewImgWidth();
    case FileAudioDurationRole:
        return item->audioDuration();
    case FileFileNameRole:
        return item->fileName();
    case FileCloudFileNameRole:
        return item->cloudFileName();
    case FileHrFileSizeRole:
        return item->hrFileSize();
    case FileHrFileTypeRole:
        return item->hrFileType();
    case FileHrMimeRole:
        return item->hrMime();
    case FileTypeColorRole:
        return item->fileTypeColor();
    case FileDomainRole:
        return item->fileDomain();
    case FileKeyRole:
        return item->fileKey();
    case FilePreviewKeyRole:
        return item->filePreviewKey();
    case FileIsScreenshotRole:
        return item->isScreenshot();
    default:
        return QVariant();
    }
}

bool MessageModel::callActive(MessageItem *item) const
{
    ZemvoCore::ZemvoConvo *conversation = convo();
    if (!conversation)
        return false;
    if (conversation->convoType != ZemvoCore::ZemvoConvo::OneToOne)
        return conversation->currentCall.active && conversation->currentCall.callId == item->callId();
    const ZemvoCallRecord *record = conversation->getCallInfo(item->callId());
    return record && record->active;
}

QVariant MessageModel::callValue(MessageItem *item, int role) const
{
    switch (role) {
    case CallMsgTypeRole:
        return item->callKind();
    case CallIDRole:
        return item->callId();
    case CallKeyRole:
        return item->callKey();
    case CallURIRole:
        return item->callUri();
    case CallURIIPv6Role:
        return item->callUriIPv6();
    case CallIsJoinableRole:
        return item->isJoinable();
    case CallParticipantsRole:
        return item->callParticipants();
    case CallVgroupIdRole:
        return item->callVGroupId();
    case CallStartMsgIdRole:
        return item->callStartMsgId();
    case CallDurationRole:
        return item->callDuration();
    case CallStatusMsgRole:
        return item->callStatusMsg();
    case CallSubStatusMsgRole:
        return item->callSubStatusMsg();
    case CallIsMeetingRole:
        return item->callIsMeeting();
    case CallActiveRole:
        return callActive(item);
    default:
        return QVariant();
    }
}

QVariant MessageModel::itemValue(MessageItem *item, int role) const
{
    switch (role) {
    case PlainMsgRole:
        return item->plainMessageText();
    case PlainMsgDisplayLengthRole:
        return item->plainTextLength();
    case NoMarkdownMsgRole:
        return item->undecoratedText();
    case SortedTimeStampRole:
        return item->timeStamp();
    case TsSecs:
        return item->tsSecs();
    case TsUsecs:
        return item->tsUsecs();
    case IsReadRole:
        return item->isRead();
    case PendingReadRole:
        return item->pendingRead();
    case MsgIdRole:
        return item->msgId();
    case MsgInboxRole:
        return item->isInbox();
    case CanCopyMsgRole:
        return item->canCopy();
    case SendingMsgRole:
        return item->isSending();
    case SentMsgRole:
        return item->isSent();
    case CanResendMsgRole:
        return item->canResend();
    case SendFailedRole:
        return item->sendFailed();
    case HeaderDateRole:
        return item->longDateText();
    case ErrorMsgsRole:
        return item->errorTexts();
    case MsgTypeRole:
        return int(item->msgType());
    case CtlMsgTypeRole:
        return int(item->ctlMsgType());
    case SenderServerIdRole:
        return item->senderServerIdHash();
    case SenderUserIdRole:
        return item->senderUserId();
    case SenderNameRole:
        return item->senderName();
    case SenderUserIdHashRole:
        return item->senderUserIdHash();
    case SenderIsBotRole:
        return item->senderIsBot();
    case IsStarredRole:
        return item->isStarred();
    case ProcessingRole:
        return item->isProcessing();
    case SourceTextRole:
        return item->msgSourceText();
    case PosLatitude:
        return item->posLatitude();
    case PosLongitude:
        return item->posLongitude();
    case ProcessedMsgRole:
        return item->processedText();
    case StrippedProcessedMsgRole:
        return item->strippedProcessedText();
    case EditTimestamp:
        return item->editTimestamp();
    case LocationShareConfigured:
        return item->locationShareConfigured();
    case LocationShareExpiration:
        return item->locationShareExpiration();
    case LocationShareActive:
        return item->locationShareActive();
    case HasLinkRole:
        return item->hasLinkPreviews();
    case LinkRole:
        return item->linkPreview();
    case HasBotButtonsRole:
        return item->hasBotButtons();
    case BotButtonsModelRole:
        return item->botButtonsModel();
    case HasBotTableRole:
        return item->hasBotTable();
    case BotTableModelRole:
        return item->botTableModel();
    case IsUploadErrors:
        return item->isUploadErrors();
    case UserValErrorRole:
        return item->userValError();
    case MsgSendErrorRole:
        return item->msgSendError();
    case ReactionExist:
        return item->hasReactions();
    case LastUnreadBookmark:
        return item->lastUnreadBookmark();
    case IsVisible:
        return item->isVisible();
    case ControlMsgDecoration:
        return item->controlMsgDecoration();
    case IsContentEdited:
        return item->isContentEdited();
    case MoreMsgTextsRole:
        return item->moreMessageTexts();
    case IsTruncatedRole:
        return item->isTruncated();
    case ExpandStepRole:
        return item->expandStep();
    case MorePiecesModelRole: {
        QAbstractItemModel *pieces = item->moreMessageLeadTexts();
        QQmlEngine::setObjectOwnership(pieces, QQmlEngine::CppOwnership);
        return QVariant::fromValue<QObject *>(pieces);
    }
    case ShowMoreLabelRole:
        return item->isTruncated() ? tr("Show More") : QString();
    case ShowLessLabelRole:
        return item->expandStep() > 0 ? tr("Show Less") : QString();
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> MessageModel::roleNames() const
{
    static const QHash<int, QByteArray> names = {
        {MsgRole, "messageText"}, {PlainMsgRole, "plainMessageText"},
        {PlainMsgDisplayLengthRole, "plainMessageDisplayLength"}, {CanShowBadgeRole, "canShowBadge"},
        {CanShowDayRole, "canShowDay"}, {SortedTimeStampRole, "sortedTimeStamp"}, {TimeStampRole, "msgTimeStamp"},
        {TsSecs, "tsSecs"}, {TsUsecs, "tsUsecs"}, {RemainingTtlRole, "remainingttl"},
        {IsSecureRoomRole, "isSecureRoom"}, {IsReadRole, "isReadMsg"}, {PendingReadRole, "pendingRead"},
        {ConvoIdRole, "convoId"}, {MsgIdRole, "msgId"}, {MsgInboxRole, "msgInbox"}, {CanCopyMsgRole, "canCopyMsg"},
        {SendingMsgRole, "isSending"}, {SentMsgRole, "sentMsg"}, {CanResendMsgRole, "canResendMsg"},
        {SendFailedRole, "sendFailed"}, {HeaderDateRole, "headerDate"}, {StatusImageRole, "statusImage"},
        {ErrorMsgsRole, "errorMsgs"}, {CanShowErrorMsgsRole, "canShowErrorMsgs"}, {MsgTypeRole, "msgType"},
        {CtlMsgTypeRole, "ctlMsgType"}, {SenderServerIdRole, "senderServerId"},
        {SenderUserIdRole, "senderUserId"}, {SenderNameRole, "senderName"}, {SenderUserIdHashRole, "senderUserIdHash"},
        {SenderIsBotRole, "senderIsBot"}, {IsStarredRole, "isStarred"}, {ProcessingRole, "processing"},
        {SourceTextRole, "msgSourceText"}, {CreateRoomNameRole, "createroomName"},
        {CreateRoomPurposeRole, "createroomPurpose"}, {CreateRoomCreatorRole, "createroomCreator"},
        {FileBasicTypeRole, "basicType"}, {FileBasicExtensionRole, "basicExtension"},
        {FileThumbImgRole, "thumbImg"}, {FilePreviewImgRole, "previewImg"},
        {FileOrigImgHeightRole, "origImgHeight"}, {FileOrigImgWidthRole, "origImgWidth"},
        {FilePreviewImgHeightRole, "previewImgHeight"}, {FilePreviewImgWidthRole, "previewImgWidth"},
        {FileAudioDurationRole, "audioDuration"}, {FileFileNameRole, "fileName"},
        {FileCloudFileNameRole, "cloudFileName"}, {FileHrFileSizeRole, "hrFileSize"},
        {FileHrFileTypeRole, "hrFileType"}, {FileHrMimeRole, "hrMime"}, {FileTypeColorRole, "fileTypeColor"}, {FileDomainRole, "fileDomain"},
        {FileKeyRole, "fileKey"}, {FilePreviewKeyRole, "filePreviewKey"}, {FileIsScreenshotRole, "isScreenshot"},
        {CallMsgTypeRole, "callMsgType"}, {CallIDRole, "callID"}, {CallKeyRole, "callKey"},
        {CallURIRole, "callURI"}, {CallURIIPv6Role, "callURIIPv6"}, {CallIsJoinableRole, "isJoinable"},
        {CallParticipantsRole, "participants"}, {CallVgroupIdRole, "callVgroupId"},
        {CallStartMsgIdRole, "callStartMsgId"}, {CallDurationRole, "callDuration"},
        {CallStatusMsgRole, "callStatusMsg"}, {CallSubStatusMsgRole, "callSubStatusMsg"},
        {CallIsMeetingRole, "callIsMeeting"}, {CallActiveRole, "callActive"}, {PosLatitude, "posLatitude"},
        {PosLongitude, "posLongitude"}, {ProcessedMsgRole, "processedMsg"},
        {StrippedProcessedMsgRole, "strippedProcessedMsg"}, {EditTimestamp, "editTimestamp"},
        {LocationShareConfigured, "locationShareConfigured"}, {LocationShareExpiration, "locationShareExpiration"},
        {LocationShareActive, "locationShareActive"}, {ReplyToMsgId, "replyToMsgId"},
        {HasLinkRole, "hasLinkPreviews"}, {LinkRole, "linkPreview"}, {HasBotButtonsRole, "hasBotButtons"},
        {BotButtonsModelRole, "botButtonsModel"}, {HasBotTableRole, "hasBotTable"},
        {BotTableModelRole, "botTableModel"}, {IsUploadErrors, "isUploadErrors"}, {ErrorMsgType, "errorMsgType"},
        {UserValErrorRole, "userValError"}, {MsgSendErrorRole, "msgSendError"},
        {ReactionModelByType, "reactionModelByType"}, {ReactionModelByVotes, "reactionModelByVotes"},
        {ReactionExist, "reactionExist"}, {LastUnreadBookmark, "lastUnreadBookmark"},
        {LastUnreadBookmarkInConvo, "lastUnreadBookmarkInConvo"}, {IsVisible, "isVisible"},
        {IsHidden, "isHidden"}, {IsCleanup, "isCleanup"}, {ControlMsgDecoration, "controlMsgDecoration"},
        {ControlMsgModel, "ctlMsgModel"}, {ControlMsgChangeMask, "ctlMsgChangeMask"},
        {ControlMsgGeneralActionText, "ctlMsgGeneralActionText"},
        {ControlMsgDetailedActionText, "ctlMsgDetailedActionText"}, {IsContentEdited, "isContentEdited"},
        {MoreMsgTextsRole, "moreMessageTexts"}, {IsTruncatedRole, "isTruncated"}, {ExpandStepRole, "expandStep"},
        {ShowMoreLabelRole, "showMoreLabel"}, {ShowLessLabelRole, "showLessLabel"},
        {MorePiecesModelRole, "moreMessageLeadTexts"}, {PlainPieceRole, "plainLeadText"},
    };
    return names;
}
