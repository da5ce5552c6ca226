#pragma once

#include <QtGlobal>

// The server's numbering of what the push channel reads and the progress
// of the sync after a logon: the last server number taken (a frame at or
// below it is a replay), the flow-control count of every numbered frame,
// and the downloads of the sync against the limit set for it.
class ZemvoSwitchboardSync
{
public:
    // A logon: numbering goes on from the account's number and the sync
    // starts over.
    void loggedIn(qint64 accountMsn);
    // No download counted since the logon: the next one starts the sync.
    bool atStart() const { return m_downloads == 0; }
    void countDownload() { ++m_downloads; }
    // Counts the frame; whether its number is new (it then is the last).
    bool takeServerMsn(qint64 msn);
    // The downloads of a sync after which it pauses; 0 for none.
    void setLimit(qint64 max) { m_limit = max; }
    bool pastLimit() const { return m_limit != 0 && m_downloads > m_limit; }
    // The sync ended: an empty one counts as one download, so that a later
    // frame does not start another.
    void finish();

    qint64 downloads() const { return m_downloads; }
    qint64 flowControlSeq() const { return m_flowControlSeq; }
    qint64 lastServerMsn() const { return m_lastServerMsn; }

private:
    qint64 m_downloads = 0;
    qint64 m_limit = 0;
    qint64 m_flowControlSeq = 0;
    qint64 m_lastServerMsn = 0;
};
