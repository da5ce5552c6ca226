#include "ZemvoMsgSubscriber.h"

ZemvoMsgSubscriber::ZemvoMsgSubscriber(QObject *parent) : QObject(parent) {}

int ZemvoMsgSubscriber::convoKindOf(const QString &vGroupID)
{
    if (vGroupID.startsWith(QLatin1Char('S')))
        return Room;
    if (vGroupID.startsWith(QLatin1Char('G')))
        return Group;
    return OneToOne;
}
