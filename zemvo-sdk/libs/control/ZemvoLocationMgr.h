#pragma once

#include "ZemvoMsgSubscriber.h"

#include <QString>

namespace ZemvoCore {

// Location messages (type 8000) received and sent: each caches its
// position on its row, and a live share also moves the sender's live
// position (keeping the later end of sharing). Lives on the GUI thread;
// received messages reach it on the commit worker, and the sender's user
// row, which the window shows, changes on the GUI thread.
class ZemvoLocationMgr : public ZemvoMsgSubscriber
{
    Q_OBJECT
public:
    enum Argument { ArgVGroupID = 1 };

    explicit ZemvoLocationMgr(QObject *parent = nullptr);
    ~ZemvoLocationMgr() override;

    bool handlesMessageType(int convoKind, int messageType, bool selfSentCopy) override;
    bool processControlMessage(ZemvoMessage *message) override;

    // The sender's own location message once the server has it (GUI
    // thread). Always true.
    bool applyLocationMessage(ZemvoMessage *message);

    // Sends a location to the conversation; an error text, empty when it
    // went out. The outcome arrives as signalLocationSent.
    QString sendLocationStart(const QString &vGroupID, double latitude, double longitude, qint64 shareExpiration);

signals:
    void signalLocationSent(QString vGroupID, QString msgID, bool ok);

public slots:
    void sendLocationDone(ZemvoSendContext *context);

private:
    static void cacheOnRow(ZemvoMessage *message);
};

} // namespace ZemvoCore
