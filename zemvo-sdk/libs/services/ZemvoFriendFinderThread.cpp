/*
 * Runs one address book read at a time on the given thread. start claims m_threadState and emits a
 * queued signal, readAddressBook does the read and gives the state back, and signalEntriesRead
 * carries the result with its pass.
 */
#include "ZemvoFriendFinderThread.h"

#include "ZemvoServicesLog.h"

#include <QThread>

ZemvoFriendFinderThread::ZemvoFriendFinderThread(QThread *thread, Reader reader)
    : m_reader(std::move(reader))
{
    qRegisterMetaType<AddressBookEntries>("AddressBookEntries");
    thread->setObjectName(QStringLiteral("ZemvoFriendFinderThread"));
    moveToThread(thread);
    connect(this, &ZemvoFriendFinderThread::startFriendFinder, this, &ZemvoFriendFinderThread::readAddressBook,
            Qt::QueuedConnection);
    connect(thread, &QThread::finished, this, &QObject::deleteLater);
}

// Started from here on, so that a second start before the read has begun
// is refused too.
bool ZemvoFriendFinderThread::start(int pass)
{
    int state = m_threadState;
    // The exchange lets one of two simultaneous callers win. After a stop the state stays STARTED
    // until the read has ended, so a start in between is refused as well.
    if (state == STARTED || !m_threadState.compare_exchange_strong(state, STARTED))
        return false;
    m_stop = false;
    emit startFriendFinder(pass);
    return true;
}

void ZemvoFriendFinderThread::stop(int value)
{
    if (m_threadState == UNINITIALIZED)
        return;
    m_stop = true;
    m_stopValue = value;
}

void ZemvoFriendFinderThread::readAddressBook(int pass)
{
    QString error;
    const AddressBookEntries entries = (m_stop || !m_reader) ? AddressBookEntries() : m_reader(&error);
    if (!error.isEmpty())
        qCWarning(lcServices).noquote() << "CONTACT FINDER: the address book could not be read: " + error;
    else
        qCInfo(lcServices).noquote() << QStringLiteral("CONTACT FINDER: %1 address book entries read.")
                                            .arg(entries.size());
    // A stop that came during the read discards what it found.
    const bool stopped = m_stop;
    // m_stop is sampled first, because a new start may clear it once STOPPED is visible.
    m_threadState = STOPPED;
    if (!stopped)
        emit signalEntriesRead(pass, entries);
}
