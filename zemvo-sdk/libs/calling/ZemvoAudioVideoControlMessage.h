#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class MessageBody;

namespace ZemvoCore {

class ZemvoConvo;
class ZemvoUser;

enum ZemvoAVMsgKind {
    ZEMVO_AV_MSG_STARTCALL = 0,
    ZEMVO_AV_MSG_COMPLETEDCALL = 1,
    ZEMVO_AV_MSG_MISSEDCALL = 2,
    ZEMVO_AV_MSG_DECLINEDCALL = 3,
    ZEMVO_AV_MSG_SILENTRING = 4,
};

// The texts shown for one call signal in the conversation, in a
// notification and in the incoming-call window.
struct AVMessageDescriptions
{
    QString statusMsg;
    QString subStatusMsg;
    QString notificationMsg;
    bool invitation = false;
};

// What the texts need of the conversation a signal belongs to. The
// conversation fills it with its members copied under its read lock.
struct ZemvoAVConvoInfo
{
    enum Type { OneToOne = 0, Room = 1, Group = 2 };
    int convoType = OneToOne;
    QString name; // a room's name or a group's built name; empty one-to-one
    QList<ZemvoUser *> members;
};

// One call signal carried in the CallMessage part of a MessageBody: a start
// or meeting invitation, a summary that ends, misses or declines a call, or
// a silent ring that stops ringing on the user's other devices. A plain
// value; a message read from a body belongs to its caller.
class ZemvoAudioVideoControlMessage
{
public:
    static constexpr qint64 ClientApiVersion = 2;

    virtual ~ZemvoAudioVideoControlMessage() = default;

    static ZemvoAudioVideoControlMessage makeStart(int kind, const QString &callId, const QByteArray &callKey,
                                                   const QString &callURI, const QString &callURIIPv6,
                                                   const QStringList &participants, const QString &inviteMsgId,
                                                   const QString &vGroupId, const std::optional<QString> &domain,
                                                   const QStringList &certificates, bool isFederated);
    static ZemvoAudioVideoControlMessage makeSummary(int kind, const QString &callId, const QString &startMsgId,
                                                     quint64 callDuration);
    static ZemvoAudioVideoControlMessage makeSilentRing(int kind, const QString &startMsgId);

    // Null unless the body holds a call message with one of its parts set.
    static std::unique_ptr<ZemvoAudioVideoControlMessage> createFromMessageBody(const MessageBody &body);

    // The body with the self user as sender and every other recipient as a
    // target; serialize gives its wire bytes, or nothing when that fails.
    void buildBody(MessageBody &body, const QList<ZemvoUser *> &recipients) const;
    QByteArray serialize(const QList<ZemvoUser *> &recipients) const;

    AVMessageDescriptions descriptions(ZemvoUser *sender, const ZemvoAVConvoInfo *convo) const;
    // The same for a stored conversation (null: no conversation).
    AVMessageDescriptions descriptionsInConvo(ZemvoUser *sender, ZemvoConvo *convo) const;
    // What the texts need of a conversation: its kind, its name and its
    // members, copied under its read lock.
    static ZemvoAVConvoInfo convoInfo(ZemvoConvo *convo);
    // The start a summary or silent ring refers to; empty for a start.
    QString startMsgId() const;
    bool isApiVersionCompatible() const;

    // "A, B, and C were invited to the meeting by D"; empty when there are no
    // names or no inviter.
    static QString formatMeetingInviteText(const QStringList &names, const QString &inviterName);

    int kind = ZEMVO_AV_MSG_STARTCALL;
    int callStatus = 0; // START 0, COMPLETED 1, MISSED 2, CANCELED 3
    QString callId;
    QByteArray callKey;
    QString callURI;
    QString callURIIPv6;
    QStringList participants; // server ID hashes, in order
    QStringList certificates;
    std::optional<QString> domain; // unset differs from set to ""
    QString startMessageId;        // the start a summary or ring refers to
    QString inviteMsgId;           // non-empty: the start is an invitation
    quint64 callDuration = 0;
    qint64 version = ClientApiVersion;
    QString vGroupId;
    bool isFederated = false;

private:
    AVMessageDescriptions startTexts(ZemvoUser *sender, const ZemvoAVConvoInfo &convo, bool self) const;
    AVMessageDescriptions summaryTexts(const QString &senderName, const ZemvoAVConvoInfo &convo, bool self) const;
};

} // namespace ZemvoCore
