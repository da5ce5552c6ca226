#pragma once

#include "SortedFilteredCtlMsgModel.h"
#include "MessageItem.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QVector>

class LinkImageStore;
class MessageModelOwner;
class ZemvoMessageList;
class ZemvoDBObject;
namespace ZemvoCore {
class ZemvoConvo;
class ZemvoMessage;
}

// The rows of one conversation's message view, newest first (row 0 is the
// newest message; QML lays the list out bottom to top). The model follows
// the conversation's message notify list, which may emit on worker threads:
// its signals arrive here queued. It never loads messages itself; delegates
// report their row through cacheMessages and the conversation pages older
// messages in, which arrive as added items.
//
// GUI thread only.
class MessageModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum ItemRoles {
        MsgRole = 257, PlainMsgRole, PlainMsgDisplayLengthRole, NoMarkdownMsgRole, CanShowBadgeRole, CanShowDayRole,
        SortedTimeStampRole, TimeStampRole, TsSecs, TsUsecs, RemainingTtlRole, IsSecureRoomRole, IsReadRole,
        PendingReadRole, ConvoIdRole, MsgIdRole, MsgInboxRole, CanCopyMsgRole, SendingMsgRole, SentMsgRole,
        CanResendMsgRole, SendFailedRole, HeaderDateRole, StatusImageRole, ErrorMsgsRole, CanShowErrorMsgsRole,
        MsgTypeRole, CtlMsgTypeRole, SenderServerIdRole, SenderUserIdRole, SenderUserIdHashRole, SenderIsBotRole,
        IsStarredRole, ProcessingRole, SourceTextRole, CreateRoomNameRole, CreateRoomPurposeRole,
        CreateRoomCreatorRole, FileBasicTypeRole, FileBasicExtensionRole, FileThumbImgRole, FilePreviewImgRole,
        FileOrigImgHeightRole, FileOrigImgWidthRole, FilePreviewImgHeightRole, FilePreviewImgWidthRole,
        FileAudioDurationRole, FileFileNameRole, FileCloudFileNameRole, FileHrFileSizeRole, FileHrFileTypeRole,
        FileHrMimeRole, FileDomainRole, FileKeyRole, FilePreviewKeyRole, FileIsScreenshotRole, CallMsgTypeRole,
        CallIDRole, CallKeyRole, CallURIRole, CallURIIPv6Role, CallIsJoinableRole, CallParticipantsRole,
        CallVgroupIdRole, CallStartMsgIdRole, CallDurationRole, CallStatusMsgRole, CallSubStatusMsgRole,
        CallIsMeetingRole, CallActiveRole, PosLatitude, PosLongitude, ProcessedMsgRole, StrippedProcessedMsgRole,
        EditTimestamp, LocationShareConfigured, LocationShareExpiration, LocationShareActive, ReplyToMsgId,
        HasLinkRole, LinkRole, HasBotButtonsRole, BotButtonsModelRole, HasBotTableRole, BotTableModelRole,
        IsUploadErrors, ErrorMsgType, UserValErrorRole, MsgSendErrorRole, ReactionModelByType,
        ReactionModelByVotes, ReactionExist, LastUnreadBookmark, LastUnreadBookmarkInConvo, IsVisible, IsHidden,
        IsCleanup, ControlMsgDecoration, ControlMsgModel, ControlMsgChangeMask, ControlMsgGeneralActionText,
        ControlMsgDetailedActionText, IsContentEdited, MoreMsgTextsRole, IsTruncatedRole, ExpandStepRole,
        ShowMoreLabelRole, ShowLessLabelRole, MorePiecesModelRole, FileTypeColorRole,
        SenderNameRole, // the sender's display name, the user ID where there is none
        PlainPieceRole, // the first piece as plain characters, when the row needs no rich text
    };
    Q_ENUM(ItemRoles)

    enum ModelState { Constructed = 0, Created = 1, Detached = 2 };

    // The owner is the conversation item (may be null in tools and tests
    // that show a bare message list).
    explicit MessageModel(MessageModelOwner *owner, QObject *parent = nullptr);
    ~MessageModel() override;

    void setModelState(int state) { m_modelState = state; }
    int modelState() const { return m_modelState; }

    // Fills the model from the list and follows it; the list's write lock
    // is held from the copy until the connections are made.
    void attachMessageList(ZemvoMessageList *list);
    void detachMessageList();

    void addItem(ZemvoCore::ZemvoMessage *message);
    void removeItem(int row);
    int clearItems();
    QPointer<MessageItem> findItemById(const QString &msgId) const;
    QPointer<MessageItem> findRowByMsgId(const QString &msgId, int &row) const;
    QPointer<MessageItem> findByTimestamp(qint64 usec, int &row) const;
    void messageRefresh();
    // Refreshes one row (all roles); nothing for a row out of range.
    void refreshRow(int row);
    // Refreshes the rows whose remaining time-to-live text changed (the
    // main controller's status timer calls it).
    void updateRemainingTTLs();

    // Set by the front controller: where link-preview pictures go.
    void setLinkImageStore(LinkImageStore *store) { m_linkImages = store; }
    // The store of every list that was given none (the window's image provider).
    static void setDefaultLinkImageStore(LinkImageStore *store) { s_defaultLinkImages = store; }
    LinkImageStore *linkImageStore() const { return m_linkImages ? m_linkImages : s_defaultLinkImages; }
    // The name of the branding's sent-mark image, the same for every
    // conversation (one edition per process): the front controller sets it
    // from the palette and again whenever the palette changes.
    static void setSentMarkImage(const QString &name);
    static QString sentMarkImage();
    // The message key (microseconds) of the unread bookmark, -1 for none.
    void setUnreadBookmarkKey(qint64 key) { m_unreadBookmarkKey = key; }
    qint64 unreadBookmarkKey() const { return m_unreadBookmarkKey; }

    int count() const { return m_items.size(); }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE bool loadLinkPreviewImages(const QString &msgId);
    Q_INVOKABLE QObject *findItem(const QString &msgId, int parentIndex);
    Q_INVOKABLE void setProcessedMessageText(int i, const QString &t);
    Q_INVOKABLE void setStrippedProcessedMessageText(int i, const QString &t);
    Q_INVOKABLE void setProcessingMsg(int i, bool flag);
    Q_INVOKABLE void cacheMessages(int loadedIndex);
    // "Show more" and "show less" on a long text's row: one more piece of
    // the text, or back to the first (see MessageItem::showMore).
    Q_INVOKABLE void showMoreText(int row);
    Q_INVOKABLE void showLessText(int row);
    Q_INVOKABLE bool convoActive();
    Q_INVOKABLE uint unreadMsgCnt();
    Q_INVOKABLE QSortFilterProxyModel *sortedCtlMsgModel();

    // ---- read state (MessageModelReadState.cpp) ----
    Q_INVOKABLE void updateLastVisibleUnreadIndex(bool uiBookmarkState, bool atEnd);
    Q_INVOKABLE void gotoNextUnreadMention();
    // Clears the visible flag of the newest run of unread inbound items.
    Q_INVOKABLE void resetUnreadVisible();
    // The item to bookmark after the last-read time in `timestamp`
    // (microseconds): the first unread inbound item newer than the row of
    // that time, or, when no row has it, the oldest of the newest run of
    // unread inbound items. `timestamp` and `row` receive its time and row
    // (0 and -1 without one).
    QPointer<MessageItem> findNextUnread(qint64 &timestamp, int &row) const;
    // The newest inbound, unread, visible item (row -1 and null for none).
    QPointer<MessageItem> firstVisibleUnread(int &row) const;
    // Flags the unread inbound items newer than the first read or visible
    // one as waiting to be read (no notification).
    void markPendingReadRun();
    // Re-reads the read flags from the stored messages after a read-state
    // change of the conversation; refreshes the rows that changed.
    void messageReadStateRefresh();
    // The newest item the conversation list may preview: not hidden, and
    // read, burn-on-read, or any with automatic unlocking off; when no item
    // is one of these, the newest item not hidden.
    QPointer<MessageItem> latestPreviewItem(bool autoUnlock) const;

signals:
    void countChanged();
    void itemAdded(QPointer<MessageItem> &item);
    void messageUnlocked(QPointer<MessageItem> &item);
    // Relayed by the conversation list model.
    void inboxActivity(ZemvoCore::ZemvoMessage *message);
    void messageActivity(ZemvoCore::ZemvoMessage *message);
    void locationShareChanged(double latitude, double longitude, const QDateTime &expiration,
                              const QDateTime &editTime, bool sendLocation, const QString &msgId);
    // A message carries uploaded preview pictures not yet fetched: the
    // rich-link service downloads them and populates the item again.
    void linkImagesWanted(ZemvoCore::ZemvoMessage *message, const QString &fileId, const QByteArray &key,
                          const QString &domain);

public slots:
    void slotConvoMessageAdded(ZemvoDBObject *item);
    void slotConvoMessageDeleted(ZemvoDBObject *item);
    void slotConvoMessageChanged(ZemvoDBObject *item);
    void slotMessageModelReset();

private:
    MessageItem *itemAt(int row) const;
    int rowOfMessage(const ZemvoCore::ZemvoMessage *message) const;
    int insertionRow(const MessageItem *item) const;
    int moveTargetRow(const MessageItem *item, int row) const;
    void refreshNeighbours(int first, int last, const char *operation);
    // Whether a row inserted at `row` can change the conversation's
    // preview: only when no newer row is one the preview may show.
    bool previewMayChange(int row) const;
    QVariant computedValue(MessageItem *item, int row, int role) const;
    QVariant itemValue(MessageItem *item, int role) const;
    QVariant callValue(MessageItem *item, int role) const;
    QVariant fileValue(MessageItem *item, int role) const;
    bool callActive(MessageItem *item) const;
    ZemvoCore::ZemvoConvo *convo() const;
    void requestLinkImages(MessageItem *item) const;

    int m_modelState = Constructed;
    QList<QPointer<MessageItem>> m_items;
    // Each row's sortKey() as it was ordered, side by side with m_items:
    // finding where a row goes scans this, not the items themselves,
    // which in a conversation of 100,000 rows lie all over the heap.
    QVector<qint64> m_keys;
    // Whether m_keys runs newest to oldest, as it does until a row's time
    // goes back (the row keeps its place): then a row's place is searched
    // for by halves, not one by one.
    bool m_keysOrdered = true;
    // The item of each message shown, for the look-up of every notify.
    QHash<const ZemvoCore::ZemvoMessage *, MessageItem *> m_byMessage;
    ZemvoMessageList *m_messageList = nullptr;
    MessageModelOwner *m_owner = nullptr;
    bool m_closing = false;
    SortedFilteredCtlMsgModel m_ctlMsgProxy;
    LinkImageStore *m_linkImages = nullptr;
    static inline LinkImageStore *s_defaultLinkImages = nullptr; // GUI thread
    qint64 m_unreadBookmarkKey = -1;
};
