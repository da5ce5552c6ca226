#pragma once

#include "BaseRepoQuery.h"

class ZemvoDirectorySearchContext;
class ZemvoTaskService;

namespace ZemvoCore {

// The server directory as a search source: each search is one directory
// search request; an answer to an earlier search is reported cancelled.
class ServerRepoQuery : public BaseRepoQuery
{
    Q_OBJECT
public:
    explicit ServerRepoQuery(ZemvoTaskService *taskService, QObject *parent = nullptr);

    int search(const QString &term) override;

private:
    void slotRequestCompleted(ZemvoDirectorySearchContext *context);

    ZemvoTaskService *m_taskService;
};

} // namespace ZemvoCore
