#pragma once

#include "ZemvoRequestContext.h"

// A database-worker job that loads stored messages of one conversation into
// its message cache; they reach the views as added items of the
// conversation's message list. Hand it to ZemvoRuntime::makeDatabaseRequest;
// the receiver of signalRequestCompleted reads loadedCount and deletes it
// (deleteLater).
class ZemvoDatabaseCacheMessages : public ZemvoRequestContext
{
    Q_OBJECT
public:
    enum Mode {
        DownToMessage = 0, // from the oldest cached message down to msgId
        OneMessage = 1,    // msgId alone
        AllOlder = 2,      // every older stored message, once per conversation
    };

    ZemvoDatabaseCacheMessages(const QString &msgId, const QString &vGroupID, int mode, int requestId);

    bool checkPreconditions() override { return true; }
    ZemvoHttpRequest *makeRequest() override { return nullptr; }
    void processResponse() override {}
    bool processError() override;
    bool executeJob() override;

    int mode;
    QString vGroupID;
    QString msgId;
    int loadedCount = 0;

signals:
    void signalRequestCompleted(ZemvoDatabaseCacheMessages *context);
};
