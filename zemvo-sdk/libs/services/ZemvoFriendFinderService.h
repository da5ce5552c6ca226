#pragma once

#include "AddressBookEntry.h"
#include "ZemvoFriendFinderThread.h"

#include <QObject>
#include <QReadWriteLock>
#include <QThread>

class ZemvoContactValidateContext;

// The contact finder: the people of the computer's address book who use
// the service become contacts. Its worker reads the address book on the
// service's thread; here, on the GUI thread, each entry joins the global
// contact list (kind 1) and is looked up on the server, and the users the
// server names join the user list with their profiles fetched and the
// contacts marked for a backup. A stop drops what a read or a look-up of
// before the stop brings.
class ZemvoFriendFinderService : public QObject
{
    Q_OBJECT
public:
    enum ServiceState { UNINITIALIZED = 0, STARTED = 1, SHUTDOWN = 5 };
    // The kind of the global contact list's entries from the address book.
    static constexpr int kAddressBookSource = 1;

    explicit ZemvoFriendFinderService(ZemvoFriendFinderThread::Reader reader, QObject *parent = nullptr);
    ~ZemvoFriendFinderService() override;

    // GUI thread.
    bool start();
    bool stop();

private slots:
    void slotEntriesRead(int pass, const AddressBookEntries &entries);
    void slotLookupDone(ZemvoContactValidateContext *context);

private:
    void lookUp(const AddressBookEntry &entry);

    mutable QReadWriteLock m_lock{QReadWriteLock::Recursive};
    int m_state = UNINITIALIZED;
    QThread m_thread;
    ZemvoFriendFinderThread *m_worker = nullptr; // deleted on its thread when the thread finishes
    int m_pass = 0; // GUI thread; a stop or a new start moves it on
};
