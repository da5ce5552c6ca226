#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QtGlobal>

namespace ZemvoCore {
class ZemvoOutbox;
}

// What the push channel needs of a message send to upload it and complete
// it from its confirmation. The send context implements it; the channel
// holds the pointer without owning it.
class ZemvoChannelSend
{
public:
    virtual ~ZemvoChannelSend() = default;

    // What the send frame carries.
    struct Upload {
        quint64 ttl = 0;
        QString vgroupID;
        quint32 messageType = 0;
        QByteArray packet;
        // (app id, domain) of each recipient device and each own device.
        QList<QPair<QString, QString>> recipients;
        QList<QPair<QString, QString>> ownDevices;
        quint32 notifyMessageType = 0;
        bool valid = false;
    };
    virtual Upload channelUpload() const = 0;

    virtual quint64 clientMsn() const = 0;
    virtual void setClientMsn(quint64 msn) = 0;
    // The outbox row's id and time in seconds; false without an outbox row.
    virtual bool outboxIdAndTime(QString *messageId, qint64 *seconds) const = 0;
    // Stores the confirmation (status 0 success, else the API status) and
    // records a failure on the outbox.
    virtual void handleSwitchboardSendConfirmation(const QString &messageId, quint64 timestampMicros, int status,
                                                   const QString &detail, quint64 clientMsn) = 0;
    // The sent row once the confirmation is stored; null without one.
    virtual ZemvoCore::ZemvoOutbox *sentOutbox() const { return nullptr; }
    // Completes the send; its owner is told.
    virtual void completeChannelSend() = 0;
    // Gives up a send before its confirmation: its sender is told it
    // failed; the stored row stays for a later confirmation.
    virtual void releaseChannelSend() = 0;
};
