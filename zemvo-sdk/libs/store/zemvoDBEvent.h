#pragma once

// Told by ZemvoDBAdapter::initializeDB when a lengthy upgrade starts (true)
// and when an upgrade that changed the schema ends (false). Called on the
// thread running initializeDB while the database mutex is held, so an
// implementation should only hand the news on (for example by a queued
// signal).
class zemvoDBEvent
{
public:
    virtual ~zemvoDBEvent() = default;
    virtual void dbDownloadStarted(bool started) = 0;
};
