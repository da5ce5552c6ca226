#pragma once

#include "AddressBookEntry.h"

#include <QObject>

#include <atomic>
#include <functional>

class QThread;

// The contact finder's worker: reads the computer's address book on the
// service's thread, away from the window, and hands its entries back.
// start and stop run on the caller's thread (the runtime's facade) and
// touch only the atomic state and stop flag; a read runs from a queued
// signal.
class ZemvoFriendFinderThread : public QObject
{
    Q_OBJECT
public:
    enum ThreadState { UNINITIALIZED = 0, STARTED = 1, STOPPED = 2 };
    using Reader = std::function<AddressBookEntries(QString *error)>;

    // Creating thread, before the thread starts.
    ZemvoFriendFinderThread(QThread *thread, Reader reader);

    // Caller's thread. start is refused while a read is queued or runs;
    // `pass` comes back with the read's entries.
    bool start(int pass);
    void stop(int value);

signals:
    void startFriendFinder(int pass);
    void signalEntriesRead(int pass, const AddressBookEntries &entries);

private slots:
    // Finder thread.
    void readAddressBook(int pass);

private:
    Reader m_reader;
    std::atomic_int m_threadState{UNINITIALIZED};
    std::atomic_bool m_stop{false};
    std::atomic_int m_stopValue{0};
};
