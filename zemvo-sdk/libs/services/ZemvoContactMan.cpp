/*
 * Coordinates contact backup and restore for the active account and seals contact book queries for
 * the server. A change sets needsBackup on the account and an atomic flag in memory;
 * startContactBackup() looks at the flag and queues a context, whose accepted upload clears both.
 * Restores start from a version comparison and end in parseContactBackup(), which returns unsaved
 * rows. The query methods turn contacts into Core Foundation objects, hand them to the session
 * library and free them again.
 */
#include "ZemvoContactMan.h"

#include "Contact.h"
#include "ContactBackup.pb.h"
#include "ZemvoValueBridge.h"
#include "ZemvoAccount.h"
#include "ZemvoContactBackupContext.h"
#include "ZemvoContactRestoreContext.h"
#include "ZemvoServerAPI.h"
#include "ZemvoServicesLog.h"
#include "ZemvoSession.h"
#include "ZemvoTaskService.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoUserList.h"

#include <zemvocore/ZemvoCoreAccount.h>

#include <QCoreApplication>
#include <QDebug>
#include <QMutex>

namespace ZemvoCore {

namespace {

// Guards the current manager pointer and the clock, not the manager itself: a manager must outlive
// every use of a pointer obtained from current().
QMutex g_mutex;
ZemvoContactMan *g_current = nullptr;
std::function<qint64()> g_clock;

// The status parseContactBackup() reports for a reply that is long enough to be a backup but does
// not open.
constexpr int kNotOpened = 9;

// The array retains what is appended, so each string's own reference is released at once. The
// caller owns the returned array and must release it.
CFArrayRef cfArrayFromQStringList(const QStringList &texts)
{
    CFMutableArrayRef array = CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
    for (const QString &text : texts) {
        CFStringRef value = cfStringFromQString(text);
        if (value) {
            CFArrayAppendValue(array, value);
            CFRelease(value);
        }
    }
    return array;
}

QList<ZemvoUser *> listedUsers()
{
    QList<ZemvoUser *> users;
    ZemvoUserList &list = ZemvoUserList::instance();
    for (const QString &key : list.getKeys()) {
        // An item that is no longer listed under its key, or is not a user, fails the cast and is
        // skipped.
        if (auto *user = dynamic_cast<ZemvoUser *>(list.getItem(key)))
            users << user;
    }
    return users;
}

} // namespace

ZemvoContactMan::ZemvoContactMan(ZemvoTaskService *taskService)
    : m_taskService(taskService)
{
    // Signals that cross threads are queued, and Qt can copy their arguments only for registered
    // types.
    qRegisterMetaType<QList<ZemvoCore::ZemvoUser *>>("QList<ZemvoCore::ZemvoUser*>");
    qRegisterMetaType<ZemvoRequestContext *>("ZemvoRequestContext*");
    m_thread.setObjectName(QStringLiteral("ZemvoContactMan"));
    m_thread.start(QThread::InheritPriority);
    // From here on, queued slots of this object run in m_thread, so they do not block the thread
    // that created the manager.
    moveToThread(&m_thread);
}

// Gives up the global pointer first, and only if it still points here, so a manager installed
// later is kept. Must run outside m_thread, since a thread cannot wait for its own end.
ZemvoContactMan::~ZemvoContactMan()
{
    {
        QMutexLocker locker(&g_mutex);
        if (g_current == this)
            g_current = nullptr;
    }
    m_thread.quit();
    m_thread.wait();
}

ZemvoContactMan *ZemvoContactMan::current()
{
    QMutexLocker locker(&g_mutex);
    return g_current;
}

void ZemvoContactMan::install(ZemvoContactMan *manager)
{
    QMutexLocker locker(&g_mutex);
    g_current = manager;
}

void ZemvoContactMan::setClock(std::function<qint64()> clock)
{
    QMutexLocker locker(&g_mutex);
    g_clock = std::move(clock);
}

// The clock runs while g_mutex is held, and the mutex is not recursive: a clock function that
// calls current(), install(), setClock() or clockNow() would deadlock. Without a clock the result
// is -1.
qint64 ZemvoContactMan::clockNow()
{
    QMutexLocker locker(&g_mutex);
    return g_clock ? g_clock() : -1;
}

ZemvoAccount *ZemvoContactMan::account()
{
    ZemvoSession::Ptr session = ZemvoSession::activeSession();
    return session ? session->account() : nullptr;
}

bool ZemvoContactMan::setNeedsBackup()
{
    // Set before the account is looked up, so the change is remembered in memory even when nobody
    // is signed in and false is returned.
    m_contactsChanged.store(true);
    ZemvoAccount *row = account();
    if (!row)
        return false;
    row->needsBackup = true;
    row->setModified(true);
    row->Save();
    // The modified flag tells whether Save() went through: a row still marked as modified was not
    // stored.
    return !row->isModified();
}

bool ZemvoContactMan::clearNeedsBackup()
{
    m_contactsChanged.store(false);
    ZemvoAccount *row = account();
    if (!row)
        return false;
    row->needsBackup = false;
    row->setModified(true);
    row->Save();
    return !row->isModified();
}

// A context that is not accepted is deleted here. An accepted one is deleted by the slot that
// handles its completion, so callers must not touch the context after this call.
bool ZemvoContactMan::queue(ZemvoRequestContext *context)
{
    if (m_taskService && m_taskService->makeRequest(context, false, 0))
        return true;
    context->deleteLater();
    return false;
}

void ZemvoContactMan::startContactBackup()
{
    // The flag is cleared by clearNeedsBackup(), not here, so after a failed upload the next call
    // tries again.
    if (!m_contactsChanged.load())
        return;
    auto *context = new ZemvoContactBackupContext;
    connect(context, &ZemvoContactBackupContext::signalRequestCompleted, this,
            [this](ZemvoContactBackupContext *c) { slotContactBackupComplete(c); });
    queue(context);
}

void ZemvoContactMan::startContactRestore(QObject *receiver)
{
    auto *context = new ZemvoContactRestoreContext;
    // Another manager passed as receiver gets the completion itself; null or any other kind of
    // object falls back to this manager.
    auto *target = qobject_cast<ZemvoContactMan *>(receiver);
    if (!target)
        target = this;
    connect(context, &ZemvoContactRestoreContext::signalRequestCompleted, target,
            [target](ZemvoContactRestoreContext *c) { target->slotContactRestoreComplete(c); });
    connect(context, &ZemvoContactRestoreContext::signalEmptyContactBackupRestored, target,
            &ZemvoContactMan::signalEmptyContactBackupRestored);
    queue(context);
}

bool ZemvoContactMan::restoreContactsIfNewer(qint64 serverVersion)
{
    ZemvoAccount *row = account();
    // With bVersion 100, a server version of 100 restores nothing and 101 starts a restore. A
    // server version of -1 or a missing account starts one as well.
    if (serverVersion != -1 && row && row->bVersion >= serverVersion) {
        // needsBackup is stored with the account while the flag is in memory; this carries a
        // pending backup over, so that startContactBackup() will act on it.
        if (row->needsBackup)
            m_contactsChanged.store(true);
        return false;
    }
    startContactRestore(this);
    return true;
}

void ZemvoContactMan::slotContactBackupComplete(ZemvoRequestContext *context)
{
    emit signalContactBackupComplete();
    if (context)
        context->deleteLater();
}

void ZemvoContactMan::slotContactRestoreComplete(ZemvoRequestContext *context)
{
    emit signalContactRestoreComplete();
    if (context)
        context->deleteLater();
}

QByteArray ZemvoContactMan::buildContactBackup(qint64 version)
{
    ZemvoContactBackup backup(listedUsers(), version);
    return backup.serialize(QCoreApplication::applicationVersion());
}

int ZemvoContactMan::countContacts()
{
    int count = 0;
    // Counts users whose network flag is 0. The backup itself covers every listed user, so this
    // number can be lower than the number of contacts in the blob.
    for (ZemvoUser *user : listedUsers())
        count += user->getNetworkFlag() == 0 ? 1 : 0;
    return count;
}

std::optional<ZemvoRestoredContacts> ZemvoContactMan::parseContactBackup(const QByteArray &data, int *status,
                                                                       QString *error)
{
    *status = 0;
    // No data gives no result but leaves the status at 0, so callers must check the returned
    // optional as well as the status.
    if (data.isEmpty())
        return std::nullopt;
    if (data.size() <= 2) {
        *status = ZemvoServerAPI::statusFromBareReply(data);
        return std::nullopt;
    }
    // The version is read first: a backup that is not newer than the
    // account's touches no row.
    ContactBackup message;
    ZemvoAccount *row = account();
    // The account's restoredContactBackup is the lower bound for the envelope's creation value;
    // without an account the bound is 0.
    const ZemvoOpenedContactBackup opened =
        ZemvoContactBackup::open(data, row ? row->restoredContactBackup : 0, &message);
    if (!opened.ok) {
        *status = kNotOpened;
        if (error)
            *error = opened.error;
        return std::nullopt;
    }
    const qint64 version = message.has_version() ? qint64(message.version()) : 0;
    // With bVersion 50, a message of version 50 returns an empty user list with that version and
    // no row is touched. A message without a version counts as 0 and is restored in any case.
    if (version > 0 && row && row->bVersion >= version)
        return ZemvoRestoredContacts{{}, version, opened.created};
    // Saving is deferred, so the returned users may hold unsaved changes that the caller has to
    // store.
    ZemvoContactBackup backup(message, nullptr, true);
    ZemvoRestoredContacts restored = backup.takeResult();
    restored.created = opened.created;
    return restored;
}

QString ZemvoContactMan::contactBackupString(int *status)
{
    int32_t s = 0;
    CFStringRef text = activeSessionGetBackupString(getActiveSession(), &s);
    *status = s;
    setStatus(s);
    QString result;
    if (text) {
        char buffer[4096];
        // The buffer takes the text with its terminator; a longer text fails the conversion and
        // leaves the result empty, while the status is still reported.
        if (CFStringGetCString(text, buffer, sizeof buffer, kCFStringEncodingUTF8))
            result = QString::fromUtf8(buffer);
        CFRelease(text);
    }
    return result;
}

namespace {

// A sealed query text from `seal`, given the tag; the library status is
// kept as the manager's and logged with `during` when it is not 1.
QString sealedQueryText(ZemvoManager &manager, const QString &tag, const char *during,
                        const std::function<CFStringRef(CFStringRef, int32_t *)> &seal)
{
    CFStringRef cfTag = cfStringFromQString(tag);
    int32_t status = 0;
    // The tag is released after seal has returned, because the callback reads it.
    const QString text = qStringFromCFString(seal(cfTag, &status), true);
    if (cfTag)
        CFRelease(cfTag);
    manager.setStatus(status);
    if (status != 1)
        qCDebug(lcServices) << "There was an unknown error: " << status << during;
    // Text that comes with a status other than 1 is dropped, so an empty string is the caller's
    // sign of failure.
    return status == 1 ? text : QString();
}

} // namespace

ZemvoContactBookEntry *ZemvoContactMan::contactBookEntry(const Contact &contact, bool omitFirstList)
{
    // omitFirstList leaves out the email addresses; an empty array is passed in their place, and
    // phone numbers and name are kept.
    CFArrayRef emails = cfArrayFromQStringList(omitFirstList ? QStringList() : contact.emails);
    CFArrayRef phones = cfArrayFromQStringList(contact.phoneNumbers);
    CFStringRef name = cfStringFromQString(contact.name);
    ZemvoContactBookEntry *entry = initContactBookEntry(emails, phones, name, nullptr);
    // The references made above are dropped once the entry is built; the null check matters
    // because CFRelease() crashes on null.
    for (CFTypeRef value : {CFTypeRef(emails), CFTypeRef(phones), CFTypeRef(name)}) {
        if (value)
            CFRelease(value);
    }
    return entry;
}

QString ZemvoContactMan::contactScanString(const QList<Contact *> &contacts, bool omitFirstList, const QString &text)
{
    // Created without callbacks because the entries are plain pointers, not Core Foundation
    // objects; the array neither retains nor releases them.
    CFMutableArrayRef entries = CFArrayCreateMutable(kCFAllocatorDefault, 0, nullptr);
    for (const Contact *contact : contacts) {
        if (contact)
            CFArrayAppendValue(entries, contactBookEntry(*contact, omitFirstList));
    }
    const QString scan = sealedQueryText(*this, text, " while scanning your contact book", [entries](CFStringRef tag, int32_t *status) {
        return activeSessionContactScanString(getActiveSession(), entries, tag, status);
    });
    // Frees the entries along with the array, which must wait until the scan string has been made
    // from them.
    freeContactBookEntryArray(&entries);
    return scan;
}

QString ZemvoContactMan::contactQueryString(const Contact &contact)
{
    qCDebug(lcServices).noquote() << "get query string for" << contact.description();
    ZemvoContactBookEntry *entry = contactBookEntry(contact, false);
    const QString text = sealedQueryText(*this, contact.id, " while searching for a contact", [entry](CFStringRef tag, int32_t *status) {
        return activeSessionContactQueryString(getActiveSession(), entry, tag, status);
    });
    // The lambda above uses entry while sealedQueryText() runs, so it is freed after that call.
    freeContactBookEntry(&entry);
    return text;
}

std::optional<ZemvoContactMan::QueryResult> ZemvoContactMan::processContactQueryResult(const QByteArray &response,
                                                                                       const QString &tag)
{
    CFDataRef data = cfDataFromByteArray(response);
    CFStringRef name = cfStringFromQString(tag);
    int32_t missing = 0, apiStatus = -2, status = 0;
    CFMutableArrayRef records = zemvoContactQueryProcessResult(getActiveSession(), data, name, &missing, &apiStatus, &status);
    if (data)
        CFRelease(data);
    if (name)
        CFRelease(name);
    // The library's status is kept before the check for records, so a failed query leaves its
    // reason in the manager.
    setStatus(status);
    if (!records)
        return std::nullopt;
    QueryResult result;
    // Users are built from the records first; the array is freed right after and must not be read
    // again.
    result.users = usersFromStorageArray(records, false, false, true);
    ZemvoUserStorageFreeArray(&records);
    result.missing = missing;
    result.apiStatus = apiStatus;
    for (ZemvoUser *user : qAsConst(result.users)) {
        // Marks each row as changed before Save(), so that the result of the query is written to
        // the store.
        user->setModified(true);
        user->getUserID();
        user->Save();
    }
    return result;
}

} // namespace ZemvoCore
