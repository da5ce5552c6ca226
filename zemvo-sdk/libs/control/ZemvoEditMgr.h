#pragma once

#include "ZemvoMsgSubscriber.h"

#include <QByteArray>
#include <QString>

#include "MessageBody.pb.h"

namespace ZemvoCore {

class ZemvoEditMessage;

// Edits of earlier messages (type 9000: content edits, link previews and
// live-location updates) and reactions (type 9100), received and sent.
// Lives on the GUI thread. Received edits reach it on the commit worker and
// cross to the GUI thread, where the window's models read their targets.
// Sends go out through the message service; once the server confirmed
// one, the same edit is applied to this device's copy of the target.
class ZemvoEditMgr : public ZemvoMsgSubscriber
{
    Q_OBJECT
public:
    // Request arguments of the sends.
    enum Argument { ArgVGroupID = 1, ArgMsgID = 29 };

    explicit ZemvoEditMgr(QObject *parent = nullptr);
    ~ZemvoEditMgr() override;

    bool handlesMessageType(int convoKind, int messageType, bool selfSentCopy) override;
    bool processControlMessage(ZemvoMessage *message) override;

    // The sends. Each returns an error text (empty when the send went out);
    // the outcome arrives as signalEditSent.
    QString sendReactionStart(const QString &vGroupID, const QString &msgID, const QString &identifier, bool added);
    QString sendTextEditStart(const QString &vGroupID, const QString &msgID, const QString &text);
    QString sendLocationEditStart(const QString &vGroupID, const QString &msgID, double latitude, double longitude,
                                  qint64 shareExpiration);

signals:
    // A received reaction, applied on the GUI thread.
    void signalEditReactionEvent(ZemvoCore::ZemvoEditMessage *edit);
    // The preview image of a message's link should be downloaded.
    void signalDownloadLinkImages(ZemvoCore::ZemvoMessage *msg, QString guid, QByteArray key, QString hash,
                                  QString domain);
    // A send of this device is over: ok when the server took it (and it was
    // applied here, applied telling whether the edit changed the target).
    void signalEditSent(QString vGroupID, QString msgID, bool ok, bool applied);

public slots:
    void slotEditReactionEvent(ZemvoCore::ZemvoEditMessage *edit);
    void sendEditDone(ZemvoSendContext *context);

private:
    QString sendEdit(const ZemvoEditMessage &edit);
};

} // namespace ZemvoCore
