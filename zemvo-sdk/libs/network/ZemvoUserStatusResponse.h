#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

namespace ZemvoCore {
class ZemvoUser;
}

// One user's state as a status reply reported it. Made by the status
// context; whoever consumes the context's results takes these over.
class ZemvoUserStatusResponse : public QObject
{
    Q_OBJECT
public:
    ZemvoCore::ZemvoUser *user = nullptr;
    QString uname;
    QString networkId;
    bool isActive = false;
    bool isSuspended = false;
    bool isNonFederated = false;
    bool hasNoDevices = false;
    bool hasProfileChanged = false;
    bool hasKeyChanged = false;
    QByteArray signingKey;
    bool fromServer = false;
    // 1: the key needs no action (every server answer); 0: the user is to
    // be verified again.
    int keyAccepted = 1;
    int securityLevelId = 0;
    bool isIdle = false;
};
