/*
 * Reads the address book on a worker thread and turns its entries into contacts and server
 * look-ups on the service's own thread. start hands the worker a pass number, slotEntriesRead
 * receives it back with the entries, and lookUp stores it in each request for slotLookupDone to
 * check. m_pass is the guard against late results: stop and an accepted start raise it, and
 * whatever carries an older number is dropped.
 */
#include "ZemvoFriendFinderService.h"

#include "Contact.h"
#include "ZemvoContactList.h"
#include "ZemvoContactMan.h"
#include "ZemvoContactValidateContext.h"
#include "ZemvoProfileJobContext.h"
#include "ZemvoServicesLog.h"
#include "ZemvoTaskService.h"
#include "ZemvoUser.h"

namespace {
// The argument under which a look-up keeps the pass it belongs to.
constexpr int kArgumentPass = 1;
} // namespace

ZemvoFriendFinderService::ZemvoFriendFinderService(ZemvoFriendFinderThread::Reader reader, QObject *parent)
    : QObject(parent)
{
    {
        QWriteLocker locker(&m_lock);
        m_worker = new ZemvoFriendFinderThread(&m_thread, std::move(reader));
        connect(m_worker, &ZemvoFriendFinderThread::signalEntriesRead, this,
                &ZemvoFriendFinderService::slotEntriesRead, Qt::QueuedConnection);
    }
    m_thread.start(QThread::InheritPriority);
    setObjectName(QStringLiteral("ZemvoFriendFinderService"));
    qCInfo(lcServices) << "FRIEND FINDER SERVICE: Started.";
    m_state = STARTED;
}

ZemvoFriendFinderService::~ZemvoFriendFinderService()
{
    {
        QWriteLocker locker(&m_lock);
        // The stop flag makes a read that is still queued skip the reader; one already running is
        // not interrupted, and wait() blocks until it returns. The worker is not deleted here
        // because the thread's finished signal sees to that.
        m_worker->stop(0);
        m_thread.quit();
        m_thread.wait();
        m_worker = nullptr;
        qCInfo(lcServices, "FRIEND FINDER THREAD: Shutdown Thread (%p)", static_cast<void *>(&m_thread));
    }
    qCInfo(lcServices) << "FRIEND FINDER SERVICE: Shutdown.";
    m_state = SHUTDOWN;
}

bool ZemvoFriendFinderService::start()
{
    QReadLocker locker(&m_lock);
    // A refused start leaves the read under way its pass.
    if (!m_worker || !m_worker->start(m_pass + 1))
        return false;
    // Raised only after the worker accepted. The entries come back through a queued connection to
    // this thread, so slotEntriesRead cannot run before the new number is set.
    ++m_pass;
    return true;
}

bool ZemvoFriendFinderService::stop()
{
    QReadLocker locker(&m_lock);
    if (!m_worker)
        return false;
    // With pass 4 under way this makes it 5, so entries and look-ups that still carry 4 are
    // ignored.
    ++m_pass;
    m_worker->stop(0);
    return true;
}

void ZemvoFriendFinderService::slotEntriesRead(int pass, const AddressBookEntries &entries)
{
    if (pass != m_pass)
        return;
    for (const AddressBookEntry &entry : entries)
        lookUp(entry);
}

// The entry joins the contact list and is looked up by all its addresses
// at once.
void ZemvoFriendFinderService::lookUp(const AddressBookEntry &entry)
{
    auto *found = new Contact();
    found->source = kAddressBookSource;
    found->name = entry.name;
    found->emails = entry.emails;
    found->phoneNumbers = entry.phoneNumbers;
    ZemvoContactList::instance().append(found);

    ZemvoTaskService *tasks = ZemvoTaskService::instance();
    if (!tasks)
        return;
    const bool byEmail = !entry.emails.isEmpty();
    // An entry with two e-mail addresses and a phone number is asked for under the first e-mail;
    // the contact fields below carry all three.
    auto *context = new ZemvoContactValidateContext(byEmail ? entry.emails.first() : entry.phoneNumbers.first(),
                                                    byEmail, 0);
    context->contact->name = entry.name;
    context->contact->emails = entry.emails;
    context->contact->phoneNumbers = entry.phoneNumbers;
    context->setArgument(kArgumentPass, m_pass);
    connect(context, &ZemvoContactValidateContext::signalRequestCompleted, this,
            &ZemvoFriendFinderService::slotLookupDone, Qt::QueuedConnection);
    if (!tasks->makeRequest(context, false, 0))
        delete context;
}

void ZemvoFriendFinderService::slotLookupDone(ZemvoContactValidateContext *context)
{
    if (!context)
        return;
    // Scheduled first, so that each early return below frees the context; it stays readable until
    // control is back in the event loop.
    context->deleteLater();
    const bool current = context->getArgument(kArgumentPass).toInt() == m_pass;
    if (!current || context->result != 1 || context->apiStatus != 0 || context->users.isEmpty())
        return;
    QList<ZemvoCore::ZemvoUser *> listed;
    for (ZemvoCore::ZemvoUser *user : qAsConst(context->users)) {
        if (!user)
            continue;
        user->setModified(true);
        user->Save();
        user->addToUserList();
        listed.append(user);
    }
    if (listed.isEmpty())
        return;
    qCInfo(lcServices).noquote() << QStringLiteral("CONTACT FINDER: %1 contacts found.").arg(listed.size());
    if (ZemvoTaskService *tasks = ZemvoTaskService::instance()) {
        auto *profiles = new ZemvoProfileJobContext(listed, true);
        if (!tasks->makeJob(profiles, true))
            delete profiles;
    }
    if (ZemvoCore::ZemvoContactMan *contacts = ZemvoCore::ZemvoContactMan::current())
        contacts->setNeedsBackup();
}
