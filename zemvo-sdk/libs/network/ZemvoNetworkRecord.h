#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <memory>

// One network: the current network's information or an invitation to one.
struct ZemvoNetworkRecord
{
    QString networkId;
    QString name;
    qint32 version = 0; // for an invitation, its "modified" value
    std::unique_ptr<QImage> image;
    QStringList admins;
};
