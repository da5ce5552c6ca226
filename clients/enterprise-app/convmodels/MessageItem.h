#pragma once

#include "DString.h"
#include "FileDisplayRecord.h"

#include <QAbstractItemModel>
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QStringList>
#include <QStringListModel>
#include <QVariant>

namespace ZemvoCore {
class ZemvoMessage;
class ZemvoReactionList;
class ZemvoUser;
}
class BotListModel;
class TableWidgetModel;
class MessageModel;
struct ZemvoMessageButton;
struct ZemvoMessageLink;

// One message of the open conversation as the QML message list shows it.
// The list model makes one item per stored message and populates it again
// whenever the row changes; QML reads the values as model roles and as the
// properties below. The item never owns or deletes its message.
//
// GUI thread only; the message row is read without a lock.
class MessageItem : public QObject
{
    Q_OBJECT
public:
    enum MsgType {
        UnknownMsgType = -1,
        ControlCreateRoom = 0,
        Control = 1,
        Text = 2,
        File = 3,
        KeyVerification = 4,
        Call = 5,
        Location = 6,
        Edit = 7,
        DecryptionError = 8,
    };
    Q_ENUM(MsgType)
    enum CtlMsgType {
        UnknownCtlMsgType = -1,
        CreateRoom = 0,
        EditMembers = 1,
        EditSettings = 2,
        LeaveRoom = 3,
        DeleteRoom = 4,
    };
    Q_ENUM(CtlMsgType)

    // The remaining-TTL display classes (0: no text).
    enum TtlClass { TtlNone = 0, TtlYears = 1, TtlDays = 2, TtlHours = 3, TtlMinutes = 4, TtlFewMinutes = 5,
                    TtlOneMinute = 6, TtlSeconds = 7 };

    Q_PROPERTY(QString senderUserId READ senderUserId NOTIFY itemChanged)
    Q_PROPERTY(QString msgId READ msgId NOTIFY itemChanged)
    Q_PROPERTY(MsgType msgType READ msgType NOTIFY itemChanged)
    Q_PROPERTY(CtlMsgType ctlMsgType READ ctlMsgType NOTIFY itemChanged)
    Q_PROPERTY(QString messageText READ messageText NOTIFY itemChanged)
    Q_PROPERTY(QStringList moreMessageTexts READ moreMessageTexts NOTIFY itemChanged)
    Q_PROPERTY(QAbstractItemModel *moreMessageLeadTexts READ moreMessageLeadTexts CONSTANT)
    Q_PROPERTY(bool isTruncated READ isTruncated NOTIFY itemChanged)
    Q_PROPERTY(int expandStep READ expandStep NOTIFY itemChanged)
    Q_PROPERTY(QVariant msgReplyToText READ msgReplyToText NOTIFY itemChanged)
    Q_PROPERTY(QVariant msgEditToText READ msgEditToText NOTIFY itemChanged)
    Q_PROPERTY(QString replyToMsgId READ replyToMsgId NOTIFY itemChanged)
    Q_PROPERTY(QVariant msgSourceText READ msgSourceText NOTIFY itemChanged)
    Q_PROPERTY(QString plainMessageText READ plainMessageText NOTIFY itemChanged)
    Q_PROPERTY(QString hrMime READ hrMime NOTIFY itemChanged)
    Q_PROPERTY(QString hrFileSize READ hrFileSize NOTIFY itemChanged)
    Q_PROPERTY(QString hrFileType READ hrFileType NOTIFY itemChanged)
    Q_PROPERTY(QString fileName READ fileName NOTIFY itemChanged)
    Q_PROPERTY(QString cloudFileName READ cloudFileName NOTIFY itemChanged)
    Q_PROPERTY(QString fileDomain READ fileDomain NOTIFY itemChanged)
    Q_PROPERTY(QString fileKey READ fileKey NOTIFY itemChanged)
    Q_PROPERTY(QString filePreviewKey READ filePreviewKey NOTIFY itemChanged)
    Q_PROPERTY(QString basicType READ basicType NOTIFY itemChanged)
    Q_PROPERTY(bool isScreenshot READ isScreenshot NOTIFY itemChanged)
    Q_PROPERTY(qlonglong audioDuration READ audioDuration NOTIFY itemChanged)
    Q_PROPERTY(int origImgHeight READ origImgHeight NOTIFY itemChanged)
    Q_PROPERTY(int origImgWidth READ origImgWidth NOTIFY itemChanged)
    Q_PROPERTY(int previewImgHeight READ previewImgHeight NOTIFY itemChanged)
    Q_PROPERTY(int previewImgWidth READ previewImgWidth NOTIFY itemChanged)
    Q_PROPERTY(QString origImg READ origImg NOTIFY itemChanged)
    Q_PROPERTY(QString previewImg READ previewImg NOTIFY itemChanged)
    Q_PROPERTY(QString thumbImg READ thumbImg NOTIFY itemChanged)
    Q_PROPERTY(double posLatitude READ posLatitude NOTIFY itemChanged)
    Q_PROPERTY(double posLongitude READ posLongitude NOTIFY itemChanged)
    Q_PROPERTY(int locationShareConfigured READ locationShareConfigured NOTIFY itemChanged)
    Q_PROPERTY(QDateTime locationShareExpiration READ locationShareExpiration NOTIFY itemChanged)
    Q_PROPERTY(bool locationShareActive READ locationShareActive NOTIFY itemChanged)
    Q_PROPERTY(qint64 tsSecs READ tsSecs NOTIFY itemChanged)
    Q_PROPERTY(int tsUsecs READ tsUsecs NOTIFY itemChanged)
    Q_PROPERTY(QString convoId READ convoId NOTIFY itemChanged)
    Q_PROPERTY(bool isInbox READ isInbox NOTIFY itemChanged)
    Q_PROPERTY(QDateTime timeStamp READ timeStamp NOTIFY itemChanged)
    Q_PROPERTY(QDateTime editTimestamp READ editTimestamp NOTIFY itemChanged)
    Q_PROPERTY(QString remainingttl READ remainingttl NOTIFY itemChanged)
    Q_PROPERTY(QString statusImage READ statusImage NOTIFY itemChanged)
    Q_PROPERTY(QString clientVersionInfo READ clientVersionInfo NOTIFY itemChanged)
    Q_PROPERTY(QString errorBody READ errorBody NOTIFY itemChanged)
    Q_PROPERTY(QString errorDetail READ errorDetail NOTIFY itemChanged)
    Q_PROPERTY(MsgType errorMsgType READ errorMsgType NOTIFY itemChanged)
    Q_PROPERTY(bool isUploadErrors READ isUploadErrors NOTIFY itemChanged)
    Q_PROPERTY(int sourceDevice READ sourceDevice NOTIFY itemChanged)
    Q_PROPERTY(bool hasLinkPreviews READ hasLinkPreviews NOTIFY itemChanged)
    Q_PROPERTY(QVariantList linkPreview READ linkPreview NOTIFY itemChanged)
    Q_PROPERTY(bool hasBotButtons READ hasBotButtons NOTIFY itemChanged)
    Q_PROPERTY(QVariantList botButtonsModel READ botButtonsModel NOTIFY itemChanged)
    Q_PROPERTY(bool hasBotTable READ hasBotTable NOTIFY itemChanged)
    Q_PROPERTY(QVariant botTableModel READ botTableModel NOTIFY itemChanged)
    Q_PROPERTY(QString callStatusMsg READ callStatusMsg NOTIFY itemChanged)
    Q_PROPERTY(QString callSubStatusMsg READ callSubStatusMsg NOTIFY itemChanged)
    Q_PROPERTY(bool isJoinable READ isJoinable NOTIFY itemChanged)
    Q_PROPERTY(bool callIsMeeting READ callIsMeeting NOTIFY itemChanged)
    Q_PROPERTY(qulonglong callDuration READ callDuration NOTIFY itemChanged)
    Q_PROPERTY(bool isVisible READ isVisible WRITE setIsVisible NOTIFY itemChanged)
    Q_PROPERTY(bool lastUnreadBookmark READ lastUnreadBookmark NOTIFY itemChanged)
    Q_PROPERTY(QString controlMsgDecoration READ controlMsgDecoration NOTIFY itemChanged)
    Q_PROPERTY(QSortFilterProxyModel *ctlMsgModel READ ctlMsgModel NOTIFY itemChanged)
    Q_PROPERTY(bool pendingRead READ pendingRead WRITE setPendingRead NOTIFY itemChanged)
    Q_PROPERTY(bool isContentEdited READ isContentEdited NOTIFY itemChanged)
    Q_PROPERTY(bool userValError READ userValError NOTIFY itemChanged)
    Q_PROPERTY(bool msgSendError READ msgSendError NOTIFY itemChanged)
    Q_PROPERTY(QString msgSendErrorHeader READ msgSendErrorHeader NOTIFY itemChanged)
    Q_PROPERTY(QString msgSendErrorTxt READ msgSendErrorTxt NOTIFY itemChanged)

    static constexpr int previewBound = 360;
    static constexpr int replyQuoteParts = 80;

    MessageItem(ZemvoCore::ZemvoMessage *message, QAbstractItemModel *model);

    // Fills the item from the message. True when the item had a time and
    // the message's time now differs from it in whole seconds (the list
    // model then moves the row). False, changing nothing, for a message
    // without a sender user.
    bool populate(ZemvoCore::ZemvoMessage *message);
    // Recomputes the remaining time-to-live text; true when it changed.
    bool needsUpdatingRemainingTTL();
    ZemvoCore::ZemvoMessage *getMessage() const { return m_message; }

    // ---- properties ----
    QString senderUserId() const { return m_senderUserId; }
    // The sender's display name; the user ID where the directory has none.
    QString senderName() const;
    QString msgId() const { return m_msgId; }
    MsgType msgType() const { return m_msgType; }
    CtlMsgType ctlMsgType() const { return m_ctlMsgType; }
    // The display markup of the text's first piece (see DisplayTextCap):
    // all that a collapsed row shows.
    QString messageText();
    // The characters of that first piece when a text message's row can
    // lay them out as plain text (see MessageLeadText); empty otherwise.
    QString plainLeadText();
    // The display markup of the further pieces "show more" brought in, one
    // string per step, each laid out on its own.
    QStringList moreMessageTexts() const { return m_morePieces.stringList(); }
    // The same pieces as a list model (role "display"), for a view that
    // makes only the piece a step adds.
    QAbstractItemModel *moreMessageLeadTexts() { return &m_morePieces; }
    // Part of the text is not shown yet.
    bool isTruncated();
    // How many times "show more" added a piece since the row was collapsed.
    int expandStep() const { return m_morePieces.rowCount(); }
    // Adds the next piece; false when everything is shown already.
    bool showMore();
    // Back to the first piece; false when nothing was added.
    bool showLess();
    // The start of the text as the conversation list previews it: parsed
    // only as far as the preview can show.
    DString previewSourceText() const;
    QVariant msgReplyToText();
    QVariant msgEditToText();
    QString replyToMsgId() const;
    QVariant msgSourceText();
    QString plainMessageText() const { return m_plainMessageText; }
    QString hrMime() const { return m_file.hrMime; }
    QString fileTypeColor() const { return m_fileTypeColor; }
    QString hrFileSize() const { return m_file.hrFileSize; }
    QString hrFileType() const { return m_file.hrFileType; }
    QString fileName() const { return m_displayText; }
    QString cloudFileName() const { return m_file.cloudFileName; }
    QString fileDomain() const { return m_file.fileDomain; }
    QString fileKey() const { return m_file.fileKey; }
    QString filePreviewKey() const { return m_file.filePreviewKey; }
    QString basicType() const { return m_file.basicType; }
    QString basicExtension() const { return m_file.basicExtension; }
    bool isScreenshot() const { return m_file.isScreenshot; }
    qlonglong audioDuration() const { return m_file.audioDuration; }
    int origImgHeight() const { return m_file.origImgHeight; }
    int origImgWidth() const { return m_file.origImgWidth; }
    int previewImgHeight() const { return m_file.previewImgHeight; }
    int previewImgWidth() const { return m_file.previewImgWidth; }
    QString origImg() const { return m_file.previewImg; }
    QString previewImg() const { return m_file.previewImg; }
    QString thumbImg() const { return m_file.thumbImg; }
    double posLatitude() const { return m_latitude; }
    double posLongitude() const { return m_longitude; }
    int locationShareConfigured() const;
    QDateTime locationShareExpiration() const { return m_locationShareExpiration; }
    bool locationShareActive() const;
    qint64 tsSecs() const;
    int tsUsecs() const;
    QString convoId() const;
    bool isInbox() const { return m_isInbox; }
    QDateTime timeStamp() const { return m_timeStamp; }
    // The time of timeStamp() in milliseconds since the epoch, ordered as
    // it is; cheap to compare (a local-time QDateTime converts on every
    // comparison).
    qint64 sortKey() const { return m_sortKey; }
    QDateTime editTimestamp() const { return m_editTimestamp; }
    QString remainingttl() const { return m_remainingTtl; }
    QString statusImage() const;
    QString clientVersionInfo() const;
    QString errorBody() const;
    QString errorDetail() const;
    MsgType errorMsgType() const;
    bool isUploadErrors() const { return false; }
    int sourceDevice() const { return m_sourceDevice; }
    bool hasLinkPreviews() const { return m_hasLinkPreviews; }
    QVariantList linkPreview() const { return m_linkPreview; }
    bool hasBotButtons() const { return m_hasBotButtons; }
    QVariantList botButtonsModel() const { return m_botButtons; }
    bool hasBotTable() const { return m_hasBotTable; }
    QVariant botTableModel() const;
    QString callStatusMsg() const { return m_call.statusMsg; }
    QString callSubStatusMsg() const { return m_call.subStatusMsg; }
    bool isJoinable() const;
    bool callIsMeeting() const { return m_call.isMeeting; }
    qulonglong callDuration() const { return m_call.duration; }
    bool isVisible() const { return m_isVisible; }
    void setIsVisible(bool visible) { m_isVisible = visible; }
    bool lastUnreadBookmark() const;
    QString controlMsgDecoration() const;
    QSortFilterProxyModel *ctlMsgModel() const;
    bool pendingRead() const { return m_pendingRead; }
    void setPendingRead(bool pending) { m_pendingRead = pending; }
    bool isContentEdited() const;
    bool userValError() const { return m_userValErrors > 0; }
    bool msgSendError() const { return m_msgSendError; }
    QString msgSendErrorHeader() const { return m_msgSendErrorHeader; }
    QString msgSendErrorTxt() const { return m_msgSendErrorTxt; }

    // ---- values the list model reads ----
    int plainTextLength() const { return m_plainTextLength; }
    QString undecoratedText();
    qint64 timestampKey() const;
    bool hasReactions() const;
    // The message's reaction model; null when it has no reactions.
    ZemvoCore::ZemvoReactionList *reactionList() const;
    bool isRead() const { return m_isRead; }
    bool canCopy() const { return m_canCopy; }
    bool isSending() const { return m_isSending; }
    bool isSent() const { return m_sent; }
    bool canResend() const { return m_canResend; }
    bool sendFailed() const { return m_sendFailed; }
    bool hasErrors() const { return m_hasErrors; }
    bool isStarred() const { return m_isStarred; }
    bool isProcessing() const { return m_processing; }
    void setProcessing(bool processing) { m_processing = processing; }
    QString processedText() const { return m_processedText; }
    void setProcessedText(const QString &text) { m_processedText = text; }
    QString strippedProcessedText() const { return m_strippedProcessedText; }
    void setStrippedProcessedText(const QString &text) { m_strippedProcessedText = text; }
    QString longDateText() const { return m_longDate; }
    QString errorTexts() const { return m_errorTexts; }
    QString senderUserIdHash() const { return m_senderUserIdHash; }
    QString senderServerIdHash() const { return m_senderServerIdHash; }
    bool senderIsBot() const { return m_senderIsBot; }
    int remainingTtlClass() const { return m_ttlClass; }
    int remainingTtlValue() const { return m_ttlValue; }
    // Drops the parsed display text; the next read builds it again.
    void dropDisplayCache();
    bool linkImagesReferenced() const { return m_linkImagesReferenced; }

    // Call facts of a call message.
    int callKind() const { return m_call.kind; }
    QString callId() const { return m_call.id; }
    QByteArray callKey() const { return m_call.key; }
    QString callUri() const { return m_call.uri; }
    QString callUriIPv6() const { return m_call.uriIPv6; }
    QString callStartMsgId() const { return m_call.startMsgId; }
    QStringList callParticipants() const { return m_call.participants; }
    QString callVGroupId() const { return m_call.vGroupId; }
    QString callInviteMsgId() const { return m_call.inviteMsgId; }
    // The user a declined call names (null when it names none).
    ZemvoCore::ZemvoUser *callNamedUser() const { return m_call.namedSender; }

    // ---- reply references ----
    void linkReplyReference();
    void addReplyReference(QPointer<MessageItem> reply);
    void refreshReplyReferences();

    // ---- bot content and link previews ----
    void populateBotButtons();
    void populateBotTable();
    void populateLinkPreviews();
    bool loadLinkPreviewImages();

signals:
    void itemChanged();

private:
    struct CallFacts {
        int kind = -1;
        QString id;
        QByteArray key;
        QString uri, uriIPv6, startMsgId, inviteMsgId;
        quint64 duration = 0;
        QStringList participants;
        QString vGroupId, statusMsg, subStatusMsg;
        ZemvoCore::ZemvoUser *namedSender = nullptr;
        bool isMeeting = false;
    };

    MessageModel *listModel() const;
    bool senderMarkedBot() const;
    int messageClass() const;
    void updatePlainText(int msgClass);
    void fillFileRecord();
    void fillCallFacts();
    void updateSendState();
    void updateSender();
    bool updateTimes();
    void updateKind(int msgClass);
    void updateErrors();
    void clearLinkPreviews();
    void resetPieces();
    static QString pieceHtml(const QString &text);
    QVariantMap linkPreviewMap(const ZemvoMessageLink &link, qint64 now, int &imageIndex, int &faviconIndex);
    QVariantMap dmButtonMap(const ZemvoMessageButton &button) const;

    ZemvoCore::ZemvoMessage *m_message = nullptr;
    QAbstractItemModel *m_model = nullptr;

    QString m_displayText;
    QString m_plainPiece; // with m_displayText, for a text message
    QString m_plainMessageText;
    QString m_processedText, m_strippedProcessedText;
    QString m_senderUserId, m_senderUserIdHash, m_senderServerIdHash;
    bool m_senderIsBot = false;
    QDateTime m_timeStamp, m_editTimestamp, m_locationShareExpiration;
    qint64 m_sortKey = 0;
    qint64 m_destructTime = -1;
    QString m_remainingTtl;
    int m_remainingSeconds = -1;
    int m_ttlClass = TtlNone;
    int m_ttlValue = -1;
    int m_bor = 0;
    QString m_longDate, m_shortDate;
    MsgType m_msgType = Text;
    CtlMsgType m_ctlMsgType = UnknownCtlMsgType;
    QString m_msgId;
    QString m_errorTexts;
    bool m_isInbox = false;
    int m_sourceDevice = -1;
    bool m_canCopy = false, m_canResend = false, m_sendFailed = false, m_hasErrors = false, m_isSending = false,
         m_sent = false, m_isRead = false, m_pendingRead = false, m_isVisible = false;
    FileDisplayRecord m_file;
    QString m_fileTypeColor;
    CallFacts m_call;
    bool m_isStarred = false, m_processing = false;
    int m_plainTextLength = 0;
    double m_latitude = 0, m_longitude = 0;

    QVariantList m_botButtons;
    bool m_hasBotButtons = false;
    QPointer<TableWidgetModel> m_botTable;
    QPointer<BotListModel> m_botList;
    bool m_hasBotTable = false;
    int m_botTableItems = -1; // the item count of the table built last
    QVariantList m_linkPreview;
    bool m_hasLinkPreviews = false;
    QString m_linkImageGuid;
    bool m_linkPreviewsBuilt = false, m_linkHasSiteName = false, m_linkImagesReferenced = false;
    int m_linkBuildCounter = 0;

    bool m_uploadErrorsComputed = false;
    int m_userValErrors = 0;
    bool m_msgSendError = false;
    QString m_msgSendErrorHeader, m_msgSendErrorTxt;

    DString m_sourceText;
    // Where the text after the first piece, and after the last piece shown,
    // starts; -1 while the first piece is not built.
    int m_firstPieceNext = -1, m_nextPieceStart = -1;
    QStringListModel m_morePieces;
    QHash<QString, QPointer<MessageItem>> m_replyReferences;
    bool m_replyLinked = false;
};
