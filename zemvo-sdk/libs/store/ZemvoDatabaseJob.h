#pragma once

// Work that the layers above the store queue on the database worker
// (ZemvoDatabaseService::makeRequest) to run on its thread: the request
// contexts that do local work implement it.
class ZemvoDatabaseJob
{
public:
    virtual ~ZemvoDatabaseJob() = default;

    // On the database worker's thread.
    virtual void runDatabaseJob() = 0;
};
