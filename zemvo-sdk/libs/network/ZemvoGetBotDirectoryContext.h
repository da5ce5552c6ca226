#pragma once

#include "ZemvoRequestContext.h"

#include <QList>
#include <QString>

// Reads the network's bot directory (a sealed BSON document): the bots the
// network offers its users.
class ZemvoGetBotDirectoryContext : public ZemvoRequestContext
{
    Q_OBJECT
public:
    struct Entry {
        QString serverIdHash;
        QString userId;
        QString displayName;
        // The bot is listed in the directory the users browse.
        bool directoryBot = false;
    };

    explicit ZemvoGetBotDirectoryContext(int requestId);

    ZemvoHttpRequest *makeRequest() override;
    void processResponse() override;
    bool processError() override;

    QList<Entry> entries;

signals:
    void signalRequestCompleted(ZemvoGetBotDirectoryContext *context);
};
