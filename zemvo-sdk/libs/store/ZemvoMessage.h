#pragma once

#include "MessageColumnIndexes.h"
#include "ZemvoDBObject.h"
#include "ZemvoFileMetadata.h"
#include "ZemvoMessageMetadata.h"
#include "ZemvoMessageTypes.h"

#include "MessageBody.pb.h"
#include "ZemvoReactions.h"

#include <QByteArray>
#include <QList>
#include <QString>

class QSqlQuery;
struct ZemvoPlainPayload;

namespace ZemvoCore {

class ZemvoApp;
class ZemvoConvo;
class ZemvoConvoLink;
class ZemvoError;
class ZemvoReactionList;
class ZemvoUser;

// One message of a conversation ("Zemvo_Message"): a received ZemvoInbox or
// a sent ZemvoOutbox. Shared by the conversation's message cache, the
// transport workers and the view models, one thread at a time along the send
// or receive road; the object has no lock of its own. Its statements run
// under the database mutex on the calling thread's connection.
//
// A deleted message (released) is never written again. Owners hand message
// objects to ZemvoDBObject::deferredDelete, never delete them.
//
// This class is the row: its fields, construction, the sender, the
// conversation and its notices, the setters and the expiry. The other
// concerns live in classes of their own that work on the row's fields:
// ZemvoMessagePersistence (writing and deleting rows, the bulk writers),
// ZemvoMessageErrors (the error records), ZemvoMessageBody (parsing and
// writing the body, the control texts) and ZemvoMessageOutgoing (upload
// errors and the server's confirmation of a sent message). The row keeps
// its named operations of those concerns as one-line forwards.
class ZemvoMessage : public ZemvoDBObject
{
public:
    // A new message: destructTime is timestamp + ttl (0 without ttl).
    ZemvoMessage(int state, qint64 timestamp, int usec, int type, const QByteArray &bodyKey, const QString &tMsgID,
                 int ttl, int bor, const QString &senderUserID, const QString &senderAppID, qint64 serverMSN);
    // A downloaded or synced message: ttl and bor 0, destructTime -1. With
    // resolveSender the given user is kept and the sender is resolved.
    ZemvoMessage(int state, bool resolveSender, const QString &msgID, const QString &vGroupID, int type,
                 qint64 readTimestamp, qint64 timestamp, int usec, const QString &senderAppID,
                 const QString &senderUserID, qint64 serverMSN, ZemvoUser *senderUser);
    // A stored row; the conversation is looked up by vGroupID when none is
    // given. A row without a (stored) conversation loads as an orphan.
    ZemvoMessage(int initialState, bool isInbox, const QSqlQuery &query, const MessageColumnIndexes &columns,
                 ZemvoConvoLink *convo);
    ~ZemvoMessage() override;

    // ---- virtual operations ----
    // Writes the row (ZemvoMessagePersistence::save).
    bool Save() override;
    void onRowLoaded() override {}
    virtual qint64 getCleanupTime() = 0;
    virtual void setCleanupTime(qint64 t);
    virtual void setMsgID(const QString &id);
    virtual QString getMsgID() const { return msgID; }
    virtual bool isInbox() const { return false; }
    virtual QString getRelativeTimeText();
    virtual QString getDateTimeText();

    // ---- deletion (the released flag; ZemvoMessagePersistence) ----
    bool isDeleted() const { return isReleased(); }
    void deleteMessage(bool now);
    void deleteSafe();

    // ---- sender ----
    ZemvoUser *getSenderUser();
    ZemvoApp *getSenderApp();
    bool refreshSenderApp();
    void setSender(const QString &userID, const QString &appID);
    QString getSenderServerIDHash() const;
    QString getSenderAppID() const;
    bool isFromUserID(const QString &userID) const;

    // ---- conversation and notifications ----
    ZemvoConvoLink *convoLink() const { return convo; }
    ZemvoConvo *getConvo() const;
    void setConvo(ZemvoConvoLink *newConvo);
    void notifyAdded();
    void notifyChanged();

    // ---- setters ----
    void setType(int newType);
    void setBodyText(const QString &text, bool notify, bool save);
    void setBodyData(const QByteArray &data, bool notify, bool save);
    void setFileName(const QString &name, bool notify, bool save);
    void setDestructTime(qint64 t);
    void setMetadata(const ZemvoMessageMetadata &value);
    void markRead(qint64 readTime);
    bool isExpired() const;
    int expiryState() const;
    // At expiry (ZemvoMessagePersistence::closeDecodeContext).
    bool closeMessageDecodeContext();
    // A self-sent inbox's companion outbox, once the subscribers are done
    // with it; nothing for other messages.
    virtual void releaseCompanion() {}
    int secondsToExpiry() const;
    MessageBody &getBody() { return body; }
    void reset();
    // The reaction model made empty (the first reaction of a message), or
    // handed to deleteLater and forgotten (its last reaction removed).
    void createReactionList();
    void releaseReactionList();

    // ---- body (ZemvoMessageBody) ----
    void parseBody(bool save, bool deriveTexts);
    QString controlMessageText(const QString &senderName) const;
    QString controlMessageDetailText() const;
    int settingsChangeMask() const;
    void getRoomStateIds(QByteArray &parent, QByteArray &identifier);
    bool applyDecodedPayload(const ZemvoPlainPayload *payload);
    bool makeDecryptionErrorPlaceholder(bool hasKey, quint64 keyEccid, bool keyIsFallback,
                                        const QString &debugMessage);
    void setBody(const MessageBody &newBody, bool serialize, bool save);
    void serializeBody(bool notify, bool save);
    void wipeBody();

    // ---- upload errors and the server's confirmation (ZemvoMessageOutgoing) ----
    bool addGeneralUploadError(const QString &errorDetail, const QString &debugMessage);
    bool removeUploadErrors(bool all);
    bool syncUploadErrors();
    void applyServerId(const QString &id, qint64 seconds, int usec);
    void applyServerIdAndTime(const QString &id, qint64 microseconds);

    // ---- error records (ZemvoMessageErrors) ----
    void addError(int code, const QString &text);
    void addRecipientError(int code, const QString &text, const QString &userIDHash);
    QList<ZemvoError *> fetchErrors() const;
    QList<ZemvoError *> getErrors();
    void reloadErrors();
    void removeErrorsForUser(const QString &userRef);

    // ---- fields (see the schema for the stored ones) ----
    int state = MsgState_NotSet;
    int retryCount = 0;
    QString msgID;
    QString vGroupID;
    int ttl = 0;
    int bor = 0;
    // Times in seconds since the epoch, 64 bits wide like their columns.
    qint64 destructTime = 0; // 0 never, -1 unknown, -3 decode context closed
    qint64 savedDestructTime = 0;
    qint64 readTimestamp = 0;
    qint64 timestamp = 0;
    int usec = 0;
    bool isContentEdited = false;
    quint64 editTimestamp = 0;
    qint64 serverMSN = 0;
    qint64 clientMSN = 0;
    int type = 0;
    int msgClass = MsgClass_Unsupported;
    QByteArray bodyKey;
    QString bodyText;
    QByteArray bodyData;
    ZemvoConvoLink *convo = nullptr; // not owned
    QList<ZemvoError *> errors;     // owned
    int unlockStatus = 1;
    bool decodeContextOpen = false;
    bool needsSync = false;
    bool sentBySelf = false;
    bool skipCleanup = false;
    bool isRead = false;
    ZemvoMessageMetadata metadata;
    QString senderAppID;
    QString senderUserID;
    MessageBody body;
    FileInfoList files;
    qint64 shareExpiration = 0;
    double latitude = 0;
    double longitude = 0;
    QString inReplyTo;
    ZemvoApp *senderApp = nullptr;   // not owned
    ZemvoUser *senderUser = nullptr; // not owned
    QString tMsgID;
    bool senderValidationRequested = false;
    bool senderValidationPending = false;
    bool isMsgStarred = false;
    bool isHidden = false;
    QString msgFileName;
    bool attributeSyncPending = false;
    int commitStatus = 0;
    QList<ZemvoUser *> uploadErrorUsers; // not owned
    ZemvoReactionList *reactions = nullptr; // owned; null without reactions
    qint64 downloadCount = 0;
    bool committed = false;
    // The commit's marks (not stored): the message came from a download job
    // of messages fetched by id; its stub was made from a recovery
    // response's event; its room's state must be fetched by recovery.
    bool fetchedByJob = false;
    bool recoveryEvent = false;
    bool needsRecovery = false;
    // The mode of the download job that committed the message (0 for the
    // push channel's).
    int commitSyncMode = 0;
    bool quiet = false; // a message sent without alerting its recipients (not stored)

protected:
    // Sets and saves destructTime, then the base's setCleanupTime.
    void storeCleanupTime(qint64 t);

private:
    void changedOnList();
};

} // namespace ZemvoCore
