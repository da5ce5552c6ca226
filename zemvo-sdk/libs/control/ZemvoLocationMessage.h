#pragma once

#include "MessageBody.pb.h"

#include <QByteArray>
#include <QString>

namespace ZemvoCore {

// The content of a location message (type 8000): a position and, for a
// live share, when sharing ends.
class ZemvoLocationMessage
{
public:
    // Valid only for a body whose content is a location.
    static ZemvoLocationMessage fromBody(const MessageBody &body, const QString &vGroupID);

    // The body to send (the sender's name, the one-to-one peer, the
    // location); empty when it cannot be serialised.
    void serialize(QByteArray &out) const;
    void buildBody(MessageBody &body) const;

    bool valid = false;
    qint64 shareExpiration = 0; // seconds; 0 for a single position
    quint64 editTimestamp = 0;  // microseconds of the last live update; 0 at first
    double latitude = 0;
    double longitude = 0;
    QString vGroupID;
};

} // namespace ZemvoCore
