#pragma once

// Implemented by the jobs that hand committed messages to the runtime event
// thread in drain mode (the message commit job and the download job
// context). releaseCommittedMessages deletes each message from its
// conversation and the database, passes it to ZemvoDBObject::deferredDelete,
// and empties the list. Runs on the event thread.
class ZemvoCommittedMessageHolder
{
public:
    virtual ~ZemvoCommittedMessageHolder() = default;
    virtual void releaseCommittedMessages() = 0;
};
