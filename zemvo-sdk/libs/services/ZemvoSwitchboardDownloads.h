#pragma once

#include "ZemvoSwitchboardSync.h"

#include "Switchboard.pb.h"

#include <QList>

namespace ZemvoCore {
class ZemvoAccount;
class ZemvoInbox;
}

// The messages the server delivers on the push channel: the server's
// numbering and the sync's progress (ZemvoSwitchboardSync), the commit
// context each message is handed on with, the checks a download passes
// before it becomes an inbox row, and the downloads held until their
// sender can be created. Every accepted download is marked outstanding in
// the account's download position; the commit worker settles it once it
// is stored or dropped. Owned by the channel's worker and used only on its
// thread; the worker validates each sender and hands each inbox on, one
// at a time in delivery order.
class ZemvoSwitchboardDownloads
{
public:
    // Commit contexts handed to the commit worker with each request.
    enum CommitContext {
        CommitLive = 0,
        CommitInitialized = 1,
        CommitLoginStarted = 2,
        CommitLoginComplete = 3,
        CommitReloginStarted = 5,
        CommitReloginComplete = 6,
        CommitReloginFailed = 7,
        CommitValidated = 8,
    };

    int commitContext() const { return m_commitContext; }
    // A login or reconnection begins: the context until the first download.
    void startLogin(CommitContext context) { m_commitContext = context; }
    // A logon was accepted: numbering goes on from the account's number,
    // the sync starts over, and the held downloads above that number are
    // dropped, since the server delivers them again.
    void loggedIn(qint64 accountMsn);
    // The downloads of a sync after which it pauses; 0 for none.
    void setSyncLimit(qint64 max) { m_sync.setLimit(max); }

    // Counts a numbered frame (a download or a confirmation); whether its
    // number is new. The first download after a logon starts the sync.
    bool checkServerMsn(qint64 msn);
    // A download outside mock mode: numbered, checked and, when accepted,
    // marked outstanding and queued behind the held ones, which are all
    // to be taken now (takeHeld). False when it is a replay or dropped.
    bool receive(const SwitchboardMessage_DownloadMessage &download, ZemvoCore::ZemvoAccount *row);
    // The held downloads in delivery order, for makeInbox; the list is
    // left empty.
    QList<SwitchboardMessage_DownloadMessage> takeHeld();
    // The download's inbox row (owned by the caller); null, the download
    // held again, while its sender cannot be created.
    ZemvoCore::ZemvoInbox *makeInbox(const SwitchboardMessage_DownloadMessage &download);
    // The login-time sync went past its limit: it pauses (SYNC WAIT).
    bool syncPastLimit() const { return m_commitContext == CommitLoginStarted && m_sync.pastLimit(); }
    // The sync ended (logged): later downloads of this login are live.
    void endSync();

    // Mock mode: a download is only numbered and checked (the first fault
    // logged); the sync end settles the account at the last number.
    void checkMockDownload(const SwitchboardMessage_DownloadMessage &download);
    void endMockSync(ZemvoCore::ZemvoAccount *row);

    qint64 flowControlSeq() const { return m_sync.flowControlSeq(); }
    qint64 lastServerMsn() const { return m_sync.lastServerMsn(); }

private:
    // Whether the times fit the row's 64-bit times (usec below a second) and
    // the type its integer.
    static bool valuesFitTheRow(const SwitchboardMessage_DownloadMessage &download);

    ZemvoSwitchboardSync m_sync;
    int m_commitContext = CommitInitialized;
    QList<SwitchboardMessage_DownloadMessage> m_held;
};
