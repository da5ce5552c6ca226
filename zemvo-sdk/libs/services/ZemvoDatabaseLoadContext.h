#pragma once

#include "ZemvoRequestContext.h"

// The local job that prepares the store of a fresh sign-in, before anything
// is received: it cleans the message table (invalid types, duplicates,
// expired and undownloaded rows) and loads every user and conversation into
// memory, so that what arrives later finds its conversation and sender
// instead of making a second row for them. It never talks to the server:
// the database worker runs it, on its connection, and it completes once.
class ZemvoDatabaseLoadContext : public ZemvoRequestContext
{
    Q_OBJECT
public:
    // onDemandCaching: each conversation caches only its newest page (the
    // "cacheSettingsEnabled" setting), else every stored message.
    // dumpDatabase: the loaded users and conversations are logged.
    ZemvoDatabaseLoadContext(bool onDemandCaching, bool dumpDatabase, int requestId);

    bool checkPreconditions() override { return true; }
    ZemvoHttpRequest *makeRequest() override { return nullptr; }
    void processResponse() override {}
    bool processError() override;
    bool executeJob() override;

    bool onDemandCaching;
    bool dumpDatabase;

signals:
    void signalRequestCompleted(ZemvoDatabaseLoadContext *context);

private:
    void cleanMessages();
    void logDeleted(int count, const char *what) const;
};
