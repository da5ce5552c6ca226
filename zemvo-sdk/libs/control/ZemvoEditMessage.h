#pragma once

#include "ZemvoReceivedEdits.h"

#include "MessageBody.pb.h"

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QString>

namespace ZemvoCore {

class ZemvoEditMgr;
class ZemvoMessage;
class ZemvoUser;

// One edit of an earlier message of a conversation: a content edit or a
// link preview (a text), a live-location update (a location) or a reaction.
// Built from the message row that carried it (received, or the sender's
// own once the server confirmed it) and applied to the target; or built by
// the sender for a new edit and serialised for sending. What the row
// carried is copied, so an edit can be applied after the row is gone.
class ZemvoEditMessage : public QObject
{
    Q_OBJECT
public:
    enum class Payload { None, Location, Text, Reaction };

    explicit ZemvoEditMessage(ZemvoMessage *message);
    // A live-location update.
    ZemvoEditMessage(const QString &messageID, const MessageBody_Location &location, const QString &vGroupID);
    // A reaction added or removed.
    ZemvoEditMessage(const QString &messageID, const MessageBody_ReactionMessage &reaction, const QString &vGroupID);
    // A content edit (isContentEdited) or a link preview of a sent text.
    ZemvoEditMessage(const QString &messageID, const MessageBody_Text &text, const QString &vGroupID,
                     bool isContentEdited);

    bool isValid() const { return m_valid; }
    Payload payload() const { return m_payload; }
    QString messageID() const { return m_messageID; }
    QString vGroupID() const { return m_source.vGroupID; }
    ZemvoUser *sender() const { return m_source.sender; }
    bool isContentEdited() const { return m_isContentEdited; }
    quint64 editTimestamp() const { return m_editTimestamp; }
    // The message type it is sent as: 9100 for a reaction, else 9000.
    int messageType() const;

    // The body to send: empty when it cannot be built.
    void serialize(QByteArray &out) const;

    // Each applies the edit to its target; false when refused or ignored
    // for an error (logged). The manager, when given, is told of a link
    // preview's image to download.
    bool applyText(ZemvoEditMgr *manager = nullptr) const;
    bool applyLocation() const;
    // GUI thread only: the target's reactions are the window's model.
    bool applyReaction() const;

private:
    void readRow(ZemvoMessage *message);
    bool buildBody(MessageBody &body) const;

    bool m_valid = false;
    QString m_messageID;
    Payload m_payload = Payload::None;
    bool m_isContentEdited = false;
    quint64 m_editTimestamp = 0;
    // The edit as its body holds it, with the sender and time of the row.
    ZemvoReceivedEdits::Source m_source;
};

} // namespace ZemvoCore

Q_DECLARE_METATYPE(ZemvoCore::ZemvoEditMessage *)
