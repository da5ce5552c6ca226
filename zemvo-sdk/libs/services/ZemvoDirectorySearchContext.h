#pragma once

#include "ZemvoDirectoryQuery.h"
#include "ZemvoRequestContext.h"

// Searches the organisation's directory for a term: a plain JSON envelope
// {"id", "encrypted"} to the service root's "/directory/search"; the query
// object seals the term and reads the answer. API status afterwards: 0, 9
// when the answer did not open, -2 for anything else.
class ZemvoDirectorySearchContext : public ZemvoRequestContext
{
    Q_OBJECT
public:
    ZemvoDirectorySearchContext(const QString &term, int requestId);

    ZemvoHttpRequest *makeRequest() override;
    void processResponse() override;
    bool processError() override;

    QString term;
    ZemvoCore::ZemvoDirectoryQuery query;

signals:
    void signalRequestCompleted(ZemvoDirectorySearchContext *context);
};

// The envelope both directory requests post, and the API status of a query.
ZemvoHttpRequest *makeDirectoryRequest(ZemvoRequestContext &context, const QString &url, const QString &sealed);
int directoryApiStatus(int queryStatus);
