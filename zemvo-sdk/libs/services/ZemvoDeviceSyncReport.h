#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

// One conversation's read state as the push channel exchanges it.
struct ZemvoDeviceSyncReport
{
    QString vgroupID;
    qint64 readTime = 0;
    qint64 secs = 0;
    int microSecs = 0;

    // Applies the state to the stored conversation of that id. False when
    // there is none (*known false) or when the conversation's own state is
    // newer; *correction then holds that state, for the server.
    bool applyToStore(bool *known, ZemvoDeviceSyncReport *correction) const;
};

// Owned by its receiver.
using ZemvoDeviceSyncList = QList<ZemvoDeviceSyncReport *>;
Q_DECLARE_METATYPE(ZemvoDeviceSyncList)
