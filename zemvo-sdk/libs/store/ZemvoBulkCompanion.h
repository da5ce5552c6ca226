#pragma once

#include "ZemvoMessagePersistence.h"

#include <QList>

#include <functional>

namespace ZemvoCore {

class ZemvoMessage;

// Writes that belong with a bulk insert (the key pairs its messages used,
// say): run inside its transaction after the rows, so they are stored with
// them or not at all; `stored` says which. A write that fails rolls the
// insert back.
struct ZemvoBulkCompanion {
    std::function<bool()> write;
    bool stored = false;
};

// bulkInsertMessages with the companion's writes in its transaction.
int bulkInsertMessages(const QList<ZemvoMessage *> &messages, bool resetState, ZemvoBulkCompanion *alongside);

} // namespace ZemvoCore
