#pragma once

#include <QMutex>
#include <QtGlobal>

#include <set>
#include <vector>

namespace ZemvoCore {

class ZemvoAccount;

// How far the account's last message number may go. A logon sends that
// number and the server deletes everything it covers, so it may pass only
// numbers whose frames are fully handled: stored, dropped for good, or
// confirmations. A download handed on to be stored is outstanding until it
// is settled; a row the store refused is outstanding again. The number is
// written up to the highest settled one, but stays below the lowest
// outstanding one and catches up once that is settled. A number left
// outstanding (its message discarded unstored) keeps the account below it,
// so the next logon asks for that message again and settles it then.
//
// The push channel and the commit worker use it from their own threads.
// Marking a download outstanding takes only this object's lock; settling
// writes under the database lock, taken first.
class ZemvoServerMsnPosition
{
public:
    explicit ZemvoServerMsnPosition(ZemvoAccount *account) : m_account(account) {}
    ZemvoServerMsnPosition(const ZemvoServerMsnPosition &) = delete;
    ZemvoServerMsnPosition &operator=(const ZemvoServerMsnPosition &) = delete;

    void markOutstanding(qint64 msn);
    // Settles the handled numbers and marks the unstored ones outstanding,
    // then writes the account's number; false when that write failed.
    bool settle(const std::vector<qint64> &handled, const std::vector<qint64> &unstored = {});
    bool settle(qint64 handled) { return settle(std::vector<qint64>{handled}); }
    // The account's number was set from outside: what was settled above it
    // no longer counts.
    void restartAt(qint64 msn);

    qint64 lowestOutstanding() const;

private:
    ZemvoAccount *m_account;
    mutable QMutex m_mutex;
    std::set<qint64> m_outstanding;
    qint64 m_highestSettled = 0;
};

} // namespace ZemvoCore
