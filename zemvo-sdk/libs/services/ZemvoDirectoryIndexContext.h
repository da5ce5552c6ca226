#pragma once

#include "ZemvoDirectoryQuery.h"
#include "ZemvoRequestContext.h"

// One page of the organisation's directory ("/directory/index" at the
// service root), read into the query object with its total count.
class ZemvoDirectoryIndexContext : public ZemvoRequestContext
{
    Q_OBJECT
public:
    ZemvoDirectoryIndexContext(int page, int pageSize, int requestId);

    ZemvoHttpRequest *makeRequest() override;
    void processResponse() override;
    bool processError() override;

    int page;
    int pageSize;
    ZemvoCore::ZemvoDirectoryQuery query;

signals:
    void signalRequestCompleted(ZemvoDirectoryIndexContext *context);
};
