#pragma once

#include <QObject>
#include <QString>

namespace ZemvoCore {
class ZemvoUser;
}

// One tile of the call window: a participant, or the hero tile (no user,
// descriptor ":hero") that mirrors whoever is on the large stage. A plain
// record owned by CallParticipantsModel, which alone changes it (GUI thread).
class CallParticipantsModelItem : public QObject
{
    Q_OBJECT
public:
    enum CongestionStatus { NoCongestion = 0, OtherDeviceCongestion = 1, ThisDeviceCongestion = 2 };
    Q_ENUM(CongestionStatus)

    explicit CallParticipantsModelItem(const QString &descriptor = QString());

    ZemvoCore::ZemvoUser *user = nullptr;
    QString displayName;
    QString displayNameShort;
    bool audioMuted = false;
    bool isHost = false;
    int frameNumber = 0;
    bool heroWindow = false;
    QString descriptor;
    bool avatarView = true;
    qint64 avatarSetTime = 0;
    bool currentScreenShare = false;
    bool onHold = false;
    bool speaking = false;
    bool mirrored = false;
    int connectionStatus = 4;
    QString sortKey;
    CongestionStatus congestionStatus = NoCongestion;
};
