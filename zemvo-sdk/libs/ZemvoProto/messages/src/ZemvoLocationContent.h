#pragma once

#include "MessageBody.pb.h"

#include <QString>

// Location messages (type 8000) and the live-sharing times they carry.
class ZemvoLocationContent
{
public:
    static constexpr qint64 LiveShareSeconds = 7200;
    static constexpr qint64 StopSharing = -1;

    // A new location: editTimestamp present as 0. shareExpiration is 0 for
    // a one-time location, the end of sharing for a live one.
    static void build(MessageBody &body, double latitude, double longitude, qint64 shareExpiration);

    // End of a live share started at clockNow (application-clock seconds).
    static qint64 liveShareEnd(qint64 clockNow) { return clockNow + LiveShareSeconds; }

    static bool isLiveShare(const MessageBody_Location &location) { return location.shareexpiration() > 0; }

    // Receivers keep the later of the stored and the received expiration.
    static qint64 mergedExpiration(qint64 stored, qint64 received) { return received > stored ? received : stored; }

    static QString displayText() { return QStringLiteral("I sent my location:"); }
};
