/*
 * Marks a job done under its write lock, so that readers holding the lock see the flag and its
 * text together.
 */
#include "ZemvoJobContext.h"

ZemvoJobContext::ZemvoJobContext(int type)
    : jobType(type)
{
}

void ZemvoJobContext::markDone(const QString &text)
{
    QWriteLocker locker(&lock);
    completed = true;
    resultText = text;
}
