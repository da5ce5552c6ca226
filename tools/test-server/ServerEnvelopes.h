#pragma once

#include "CFValues.h"

#include <zemvocore/ZemvoServerRole.h>

#include <QByteArray>

// The envelopes of a two-step sign-in (login, migration): a handshake first,
// then a session envelope on the channel its reply opened.
inline bool isHandshake(const QByteArray &envelope)
{
    return envelope.size() > 2 && envelope.at(0) == 0x01 && envelope.at(1) == 'H';
}

inline QByteArray sessionIdOf(const QByteArray &envelope)
{
    CFDataRef input = toData(envelope);
    QByteArray id = takeData(zemvoServerEnvelopeSessionId(input));
    CFRelease(input);
    return id;
}

inline QByteArray openOn(ZemvoServerSession *session, const QByteArray &envelope)
{
    CFDataRef input = toData(envelope);
    QByteArray plain = takeData(zemvoServerSessionOpen(session, input));
    CFRelease(input);
    return plain;
}
