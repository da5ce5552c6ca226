#pragma once

#include "HeadlessCommand.h"

#include <QJsonObject>
#include <QMetaObject>
#include <QObject>
#include <QTimer>

// The driver's identity verification commands over the runtime's key
// verification manager:
//   verification-video <text>          this user's verification video (the
//                                      text as its bytes), sealed as the
//                                      client seals it for upload
//   verify-request <conversation>      asks the other user to verify
//   verify-approve <conversation>      accepts the request received
//   verify-mark <conversation>         marks the other user verified (the
//                                      unverified users list's action)
//   verify-not-now <conversation> <unverified | approved>
//   user <user>                        what is known of the user here: its
//                                      verification, key and pending actions
//   refresh-user <user>                asks the server for the user's status
//                                      and key; answers once it is applied
//   fingerprint <user>                 the security code and QR text with the user
// The sending commands answer when the message's send completed (or after
// 30 s) with the conversation's verification state.
class HeadlessVerification : public QObject
{
    Q_OBJECT
public:
    explicit HeadlessVerification(QObject *parent = nullptr);

    static bool handles(const QString &name);
    void execute(const HeadlessCommand &command);

signals:
    void signalAnswer(QJsonObject answer);

private:
    void sealVideo(const QString &text);
    QJsonObject fingerprintWith(const QString &userId) const;
    QJsonObject describeUser(const QString &userId) const;
    void refreshUser(const QString &userId);
    // Runs one step of the manager on the conversation; answers when its
    // send completed, or at once when the step sent nothing.
    void runStep(const QString &vGroupID, const QString &name, const QStringList &arguments);
    void finishStep(bool ok, const QString &error = QString());
    void finish(QJsonObject answer);

    QTimer m_timeout;
    QList<QMetaObject::Connection> m_connections;
    QString m_vGroupID;
    bool m_keyChanged = false;
};
