#pragma once

#include <QtGlobal>

// Seconds since the Unix epoch for the runtime's bookkeeping (service state
// times, deferred row release). Tests replace the source so that minute-long
// waits take no time; production reads the system clock.
class ZemvoWallClock
{
public:
    using Source = qint64 (*)();

    static qint64 seconds();
    // Pass nullptr to return to the system clock.
    static void setSource(Source source);
};
