#pragma once

#include <QString>

class ZemvoRowWriter;

namespace ZemvoCore {

class ZemvoMessage;

// The message table's statement templates and row binds, shared by Save and
// the bulk writers. Templates are built once per process (thread-safe).
class ZemvoMessageWriter
{
public:
    static const QString &insertTemplate();
    static const QString &updateTemplate();
    static const QString &deltaTemplate();
    static const QString &skipCleanupTemplate();

    // Binds every column of the insert and update templates, a NULL where
    // the message has no value, so nothing of an earlier row stays bound on
    // the reused statement. update: the writer runs the update template.
    static void bindMessageValues(ZemvoRowWriter &writer, const ZemvoMessage &message, bool update);
    static void bindMessageDeltaValues(ZemvoRowWriter &writer, const ZemvoMessage &message);
};

} // namespace ZemvoCore
