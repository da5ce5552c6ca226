#pragma once

#include "QueryMixer.h"

class ZemvoTaskService;

namespace ZemvoCore {

// The directory search engine: its sources (one, the server directory),
// each behind a handler, and the mixer that merges their results. Lives on
// the directory search thread.
class ZemvoDirSearch : public QObject
{
    Q_OBJECT
public:
    enum { Building = 0, Ready = 1, Destroying = 2 };

    explicit ZemvoDirSearch(ZemvoTaskService *taskService, QObject *parent = nullptr);
    ~ZemvoDirSearch() override;

    // Makes every earlier search stale and starts one for the term.
    void search(const QString &term);
    void cancel();

    QueryMixer mixer;
    int state = Building;
};

} // namespace ZemvoCore
