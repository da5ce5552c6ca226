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
};

// Owned by its receiver.
using ZemvoDeviceSyncList = QList<ZemvoDeviceSyncReport *>;
Q_DECLARE_METATYPE(ZemvoDeviceSyncList)
