// The contact backup between two installations of one user, against the
// test server over real TLS, each installation with its own SQLCipher store:
// what one uploads the other restores with the filter rules; a failed
// upload leaves the backup version alone, and a failed import is reported
// and leaves the backup due.
#include "NetworkTestServer.h"
#include "RegisteredClients.h"
#include "TaskServiceFixture.h"

#include "ContactBackup.pb.h"
#include "DeviceBackup.pb.h"
#include "DeviceTransferStats.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDatabaseLoadContext.h"
#include "ZemvoAccount.h"
#include "ZemvoAppContext.h"
#include "ZemvoBackupEnvelope.h"
#include "ZemvoContactBackup.h"
#include "ZemvoContactMan.h"
#include "ZemvoContactRestoreContext.h"
#include "ZemvoContactValidateContext.h"
#include "Contact.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoUserEnvironment.h"
#include "ZemvoUserList.h"

#include <zemvocore/ZemvoCoreAccount.h>

#include <QScopeGuard>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSignalSpy>

using namespace nettest;
using ZemvoCore::ZemvoContactMan;
using ZemvoCore::ZemvoUser;

namespace {

// Spelled in lower case, as the server returns it: the validation and scan tests ask with capitals
// and expect exactly this text back.
const QString kAlice = QStringLiteral("alice.contacts@example.org");
const QString kBot = QStringLiteral("compliance.bot@example.org");

// What the session installs for the rows: changes mark the contact list for
// backup through the contact manager; the network's compliance bot.
class ContactsEnvironment : public ZemvoCore::ZemvoUserEnvironment
{
public:
    void markContactsForBackup() override
    {
        // Rows can change while no contact manager is installed; the mark is then dropped.
        if (ZemvoContactMan *manager = ZemvoContactMan::current())
            manager->setNeedsBackup();
    }
    QString complianceBotName() const override { return kBot; }
};

// Creates a user and stores its row at once. Returns null if the user could not be created, so
// callers check the pointer before they set fields.
ZemvoUser *contact(const QString &userId)
{
    int status = 0;
    ZemvoUser *user = ZemvoCore::createUserWithUsername(userId, status);
    if (user) {
        user->setModified(true);
        user->Save();
    }
    return user;
}

// Sealed the way the contact backup is, for the account's devices.
QByteArray sealForDevices(const QByteArray &plain)
{
    // CFDataCreate copies the bytes, so the sealed result does not depend on the caller's buffer.
    // Both CFData objects belong to this function and are released here, the sealed one after its
    // bytes were copied out.
    CFDataRef data = CFDataCreate(kCFAllocatorDefault, reinterpret_cast<const UInt8 *>(plain.constData()), plain.size());
    int32_t status = 0;
    CFDataRef sealed = activeSessionEncryptRemoteBytes(getActiveSession(), data, &status);
    CFRelease(data);
    QByteArray bytes;
    // A null result is the sign of failure; the caller then gets an empty array.
    if (sealed) {
        bytes = QByteArray(reinterpret_cast<const char *>(CFDataGetBytePtr(sealed)), int(CFDataGetLength(sealed)));
        CFRelease(sealed);
    }
    return bytes;
}

ZemvoUser *listed(const QString &userId)
{
    // Null means that the signed-in installation does not know the user, which is what the tests
    // check for after a refused or rolled back import.
    return ZemvoCore::getUserWithUserID(userId);
}

} // namespace

// Posts a whole contact book's scan text and reads the answer the way a
// single query's is read.
class ContactScanContext : public ZemvoRequestContext
{
    Q_OBJECT
public:
    // The tag must be the one the scan text was made with, since the answer is read back under it.
    ContactScanContext(QString scan, QString tag)
        : ZemvoRequestContext(ZemvoRequestType::ContactValidate, 7), m_scan(std::move(scan)), m_tag(std::move(tag))
    {
    }
    ZemvoHttpRequest *makeRequest() override
    {
        return makeSessionTextRequest(ZemvoAppContext::getXUsersURL(), m_scan);
    }
    void processResponse() override
    {
        // Without a readable answer the status and the found list stay as they were. The signal
        // goes out in both cases, so a caller waiting for the end is not left hanging.
        if (const auto answer = ZemvoContactMan::current()->processContactQueryResult(data, m_tag)) {
            apiStatus = answer->apiStatus;
            // The user IDs are kept as text, so the test can compare them without holding on to
            // the user objects.
            for (ZemvoUser *user : qAsConst(answer->users))
                found << user->getUserID();
        }
        emit signalRequestCompleted(this);
    }
    // A failed request ends with the same signal as an answered one; the caller tells them apart
    // by the context's status, not by the signal.
    bool processError() override
    {
        emit signalRequestCompleted(this);
        return true;
    }
    QStringList found;

signals:
    void signalRequestCompleted(ContactScanContext *context);

private:
    QString m_scan;
    QString m_tag;
};

// Qt Test runs the functions in the order of their declaration, and they share the installations'
// stores. The backup test has to stay ahead of the hand-over tests: it saves Bob, Carol and Dan in
// the store "first", from which the later ones export.
class tst_ZemvoContactBackup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void namesSplitAtBlanks_data();
    void namesSplitAtBlanks();
    void backupOfOneInstallationRestoresIntoAnother();
    void deviceHandOverCarriesTheListedUsers();
    void handOverIntoAStoreThatKnowsTheContacts();
    void validationFindsKnownUsers_data();
    void validationFindsKnownUsers();
    void scanFindsContactsOfTheBook_data();
    void scanFindsContactsOfTheBook();
    void failedImportIsReportedAndLeavesBackupDue_data();
    void failedImportIsReportedAndLeavesBackupDue();
    void deviceRestoreEndsAtAFailedContactImport();
    void failedDeviceRestoreLeavesTheContactsAsTheyWere();

private:
    bool backUp();
    bool restore(int *apiStatus = nullptr, int *updated = nullptr);

    // Members are destroyed from the last to the first, so the contact manager and the clients go
    // before the network service they were built on.
    nettest::TaskServiceFixture m_net;
    std::unique_ptr<RegisteredClients> m_clients;
    std::unique_ptr<ZemvoContactMan> m_manager;
    ContactsEnvironment m_rows;
    // The contact manager's clock. A backup is stamped with it, so an upload made at 1000 gives
    // the version 1000 and the tests can name versions exactly.
    qint64 m_now = 1000;
};

void tst_ZemvoContactBackup::initTestCase()
{
    QString why;
    QVERIFY2(m_net.start(&why, defaultAccounts(), false, false), qPrintable(why));
    m_clients = std::make_unique<RegisteredClients>(*m_net.server, *m_net.service);
    // Both installations belong to one user but have separate stores, so what the second one knows
    // of the first can only have come through the server.
    QVERIFY(m_clients->registerUser(kAlice, "first"));
    QVERIFY(m_clients->registerUser(kAlice, "second", false));
    m_manager = std::make_unique<ZemvoContactMan>(m_net.service.get());
    // The manager is installed before the row environment, because the environment passes its
    // backup marks on to the current manager.
    ZemvoContactMan::install(m_manager.get());
    ZemvoContactMan::setClock([this] { return m_now; });
    ZemvoCore::ZemvoUserEnvironment::install(&m_rows);
}

void tst_ZemvoContactBackup::cleanupTestCase()
{
    // The environment and the clock point into this object, so they are taken out first. The
    // clients go next, while the server and the service they refer to still run.
    ZemvoCore::ZemvoUserEnvironment::install(nullptr);
    ZemvoContactMan::setClock(nullptr);
    m_clients.reset();
    m_manager.reset();
    m_net.stop();
}

// True means that the backup attempt ended, not that it was accepted: an upload the server refuses
// also returns true. Callers look at the account's version and its needsBackup flag for the
// outcome.
bool tst_ZemvoContactBackup::backUp()
{
    // The spy is connected before the start, so that a completion signal sent at once is counted
    // too.
    QSignalSpy done(m_manager.get(), &ZemvoContactMan::signalContactBackupComplete);
    // With the manager as context object the call runs in the manager's own thread, directly if
    // that is the current one.
    QMetaObject::invokeMethod(m_manager.get(), [this] { m_manager->startContactBackup(); });
    return waitForCount(done, 1, 20000);
}

// Runs one restore from the server and returns whether it completed in time. A failed restore that
// completed returns true as well; its failure is in apiStatus. Both out parameters may be null.
bool tst_ZemvoContactBackup::restore(int *apiStatus, int *updated)
{
    auto *context = new ZemvoContactRestoreContext;
    QSignalSpy done(context, &ZemvoContactRestoreContext::signalRequestCompleted);
    m_net.service->makeRequest(context, false, 0);
    const bool ok = waitForCount(done, 1, 20000);
    if (apiStatus)
        *apiStatus = context->apiStatus;
    if (updated)
        *updated = context->updatedCount;
    // The results are read before this; deletion is left to the event loop because the signal that
    // ended the wait came from this very object.
    context->deleteLater();
    return ok;
}

// Exactly two words become a first and a last name. Any other number goes into the first name,
// joined by single blanks, so "Ann  Beth Cole" gives "Ann Beth Cole" and an empty last name.
void tst_ZemvoContactBackup::namesSplitAtBlanks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::newRow("one word") << "Cher" << "Cher" << "";
    QTest::newRow("two words, blanks around") << "  Ann   Cole " << "Ann" << "Cole";
    QTest::newRow("three words") << "Ann  Beth Cole" << "Ann Beth Cole" << "";
    QTest::newRow("blanks only") << "   " << "" << "";
}

void tst_ZemvoContactBackup::namesSplitAtBlanks()
{
    QFETCH(QString, name);
    QFETCH(QString, first);
    QFETCH(QString, last);
    const QPair<QString, QString> parts = ZemvoCore::splitBackupName(name);
    QCOMPARE(parts.first, first);
    QCOMPARE(parts.second, last);
}

// Takes one account through a refused upload, an accepted one, a restore into a second store, a
// repeated restore, refused and accepted crafted backups, and the restore from a push frame. The
// steps build on each other: the versions 1000 and 2000 and the absence of Erin until the accepted
// backup all rest on this order.
void tst_ZemvoContactBackup::backupOfOneInstallationRestoresIntoAnother()
{
    QVERIFY(m_clients->signIn(kAlice, "first"));
    ZemvoUser *self = ZemvoCore::getSelfUser();
    QVERIFY(self);
    ZemvoUser *bob = contact(QStringLiteral("bob.contacts@example.org"));
    ZemvoUser *carol = contact(QStringLiteral("carol.contacts@example.org"));
    ZemvoUser *dan = contact(QStringLiteral("dan.contacts@example.org"));
    ZemvoUser *corrupt = contact(self->getServerIDHash()); // the own hash as a user ID: never backed up
    QVERIFY(bob && carol && dan && corrupt);
    // The three contacts share out the fields to be carried over: key, star and verified state on
    // Bob, the block on Carol, a custom name on Dan.
    bob->firstName = QStringLiteral("Bob");
    bob->lastName = QStringLiteral("Builder");
    bob->setSigningKey(QByteArray("bob's root key"), false);
    bob->setStarred(true);
    bob->setVerified(true);
    carol->firstName = QStringLiteral("Carol Ann");
    carol->lastName = QStringLiteral("Smith");
    carol->setBlocked(true);
    dan->userCustomName = QStringLiteral("Danny");
    // The corrupt user is left out because contact() has stored it already and nothing on it has
    // changed since.
    for (ZemvoUser *user : {bob, carol, dan}) {
        user->setModified(true);
        user->Save();
    }
    // This account object belongs to the current sign-in and is fetched anew after the next one.
    ZemvoCore::ZemvoAccount *account = ZemvoContactMan::account();
    QVERIFY(account);
    QVERIFY(m_manager->setNeedsBackup());
    QVERIFY(account->needsBackup);

    // The server refuses the first upload: nothing is stamped, the backup
    // stays due.
    const qint32 before = account->bVersion;
    QVERIFY(m_net.server->script({{"path", "/setContacts.php"}, {"apiStatus", 5}}));
    // The refused attempt gets a time of its own, 900, so a version stamped by mistake would show
    // and could not be confused with the 1000 of the next attempt.
    m_now = 900;
    QVERIFY(backUp());
    QCOMPARE(account->bVersion, before);
    QVERIFY(account->needsBackup);
    QVERIFY(m_manager->contactsChanged());

    m_now = 1000;
    // The scripted refusal covered one request; this upload meets the server's normal answer.
    QVERIFY(backUp());
    QCOMPARE(account->bVersion, 1000);
    QVERIFY(!account->needsBackup);
    QVERIFY(!m_manager->contactsChanged());
    // Nothing changed since: no second upload.
    QVERIFY(m_net.server->reset());
    // No signal tells that nothing was sent, so the test waits a moment and then looks at the
    // server's request list, which was emptied just before.
    m_manager->startContactBackup();
    QTest::qWait(200);
    QVERIFY(m_net.server->requests().isEmpty());
    m_clients->signOut();

    // The second installation starts from an empty store.
    QVERIFY(m_clients->signIn(kAlice, "second"));
    QVERIFY(!listed(QStringLiteral("bob.contacts@example.org")));
    account = ZemvoContactMan::account();
    QVERIFY(account);
    // Set by hand, so that the cleared flag further down is proof of the restore and not just the
    // state of a new account.
    account->needsBackup = true;
    // Both start at -1, so a value that was never filled in cannot pass for the status 0.
    int apiStatus = -1, updated = -1;
    QVERIFY(restore(&apiStatus, &updated));
    QCOMPARE(apiStatus, 0);
    // Bob, Carol and Dan are the other three. A fifth would mean that the corrupt entry had got
    // into the backup.
    QCOMPARE(updated, 4); // with the signed-in user's own entry
    ZemvoUser *bob2 = listed(QStringLiteral("bob.contacts@example.org"));
    ZemvoUser *carol2 = listed(QStringLiteral("carol.contacts@example.org"));
    ZemvoUser *dan2 = listed(QStringLiteral("dan.contacts@example.org"));
    QVERIFY(bob2 && carol2 && dan2);
    QCOMPARE(bob2->firstName, QStringLiteral("Bob"));
    QCOMPARE(bob2->lastName, QStringLiteral("Builder"));
    QVERIFY(bob2->isStarred);
    QCOMPARE(bob2->Verified, int(ZemvoUser::StateVerified));
    QCOMPARE(bob2->signingKey(), QByteArray("bob's root key"));
    // The backup holds one name, here "Carol Ann" and "Smith" joined. Split again it has three
    // words, so all of it lands in the first name and the last name is lost. Bob's two words come
    // back as they were.
    QCOMPARE(carol2->firstName, QStringLiteral("Carol Ann Smith")); // three words
    QVERIFY(carol2->lastName.isEmpty());
    QVERIFY(carol2->isBlocked);
    QCOMPARE(carol2->Verified, int(ZemvoUser::StateUnverified)); // no signing key
    QCOMPARE(dan2->userCustomName, QStringLiteral("Danny"));
    QVERIFY(!listed(ZemvoCore::getSelfUser()->getServerIDHash()));
    // The account takes over the version of the backup it restored, and its mark is cleared: what
    // just came from the server need not be uploaded again.
    QCOMPARE(account->bVersion, 1000);
    QVERIFY(!account->needsBackup);
    QVERIFY(!account->wasSynced);

    // The same version again changes nothing and says so.
    QSignalSpy empty(m_manager.get(), &ZemvoContactMan::signalEmptyContactBackupRestored);
    QSignalSpy restored(m_manager.get(), &ZemvoContactMan::signalContactRestoreComplete);
    // The account stands at 1000, so 1000 is not newer and nothing is requested. With -1 the fetch
    // is made regardless of the version; the server still holds 1000, which is reported as an
    // empty restore.
    QVERIFY(!m_manager->restoreContactsIfNewer(1000));
    QVERIFY(m_manager->restoreContactsIfNewer(-1));
    QVERIFY(waitForCount(restored, 1, 20000));
    // The empty signal has been sent by the time the completion signal arrives, so no second wait
    // is needed.
    QCOMPARE(empty.count(), 1);
    QCOMPARE(account->bVersion, 1000);

    // A newer backup written elsewhere that holds a corrupt entry and the
    // compliance bot: both are skipped, the rest merged.
    ContactBackup crafted;
    // Above the 1000 already restored, so the backup counts as newer. Of the four entries that
    // follow only Erin's can be merged.
    crafted.set_version(2000);
    ContactBackup_Contact *own = crafted.add_contacts();
    own->set_idhash("0123");
    own->set_id(ZemvoCore::getSelfUser()->getServerIDHash().toStdString());
    ContactBackup_Contact *bot = crafted.add_contacts();
    bot->set_idhash(QByteArray(64, 'b').toStdString());
    bot->set_id(kBot.toStdString());
    ContactBackup_Contact *erin = crafted.add_contacts();
    erin->set_idhash(QByteArray(64, 'e').toStdString());
    erin->set_id("erin.contacts@example.org");
    erin->set_name("Erin");
    ContactBackup_Contact *unnamed = crafted.add_contacts();
    unnamed->set_idhash("abcd"); // no user ID
    // SerializeToArray does not grow its target, so the buffer gets the exact size of the message
    // first.
    QByteArray plain(int(crafted.ByteSizeLong()), '\0');
    QVERIFY(crafted.SerializeToArray(plain.data(), plain.size()));
    // Without the envelope (an older version's) it is refused now that an
    // enveloped backup was restored here: it could be any older one.
    const ZemvoContactRestoreOutcome legacy = restoreContactsFromBackup(sealForDevices(plain));
    QCOMPARE(legacy.status, 9);
    QVERIFY2(legacy.error.contains(QStringLiteral("older than the one restored")), qPrintable(legacy.error));
    // Erin is the probe for the refusals. They must run before the accepted backup below; once she
    // is listed, her presence would no longer tell whether a refused one was merged.
    QVERIFY(!listed(QStringLiteral("erin.contacts@example.org")));
    using ZemvoBackupEnvelope::Kind;
    // Sealed under this account's key but naming another account, or of
    // another kind: refused, nothing merged.
    const struct {
        Kind kind;
        QString account;
        const char *why;
    } refusals[] = {{Kind::Contacts, QString(64, QLatin1Char('f')), "belongs to another account"},
                    {Kind::Conversations, ZemvoBackupEnvelope::signedInAccount(), "of another kind"}};
    // Each row is wrong in one point: the first has the right kind and a foreign account, the
    // second the right account and a foreign kind. The error text is checked too, because status 9
    // alone does not tell the reasons apart.
    for (const auto &refusal : refusals) {
        const ZemvoContactRestoreOutcome refused = restoreContactsFromBackup(sealForDevices(
            ZemvoBackupEnvelope::wrap(refusal.kind, refusal.account, ZemvoBackupEnvelope::nextCreated(Kind::Contacts, 2000),
                                      plain)));
        QCOMPARE(refused.status, 9);
        QVERIFY2(refused.error.contains(QLatin1String(refusal.why)), qPrintable(refused.error));
        QVERIFY(!listed(QStringLiteral("erin.contacts@example.org")));
    }
    const QByteArray sealed = sealForDevices(ZemvoBackupEnvelope::wrap(
        Kind::Contacts, ZemvoBackupEnvelope::signedInAccount(), ZemvoBackupEnvelope::nextCreated(Kind::Contacts, 2000),
        plain));
    QVERIFY(!sealed.isEmpty());
    // As the push channel hands it over when a backup arrives as a frame.
    const ZemvoContactRestoreOutcome outcome = restoreContactsFromBackup(sealed);
    QCOMPARE(outcome.status, 0);
    // One update, Erin: the own hash, the bot and the entry without a user ID are passed over
    // without failing the backup as a whole.
    QCOMPARE(outcome.updated, 1);
    QVERIFY(listed(QStringLiteral("erin.contacts@example.org")));
    QVERIFY(!listed(ZemvoCore::getSelfUser()->getServerIDHash()));
    QVERIFY(!listed(kBot));
    QCOMPARE(account->bVersion, 2000);

    // The push channel's restore: data that does not open is refused with
    // its status; a frame without data has the contact manager fetch the
    // backup from the server.
    QCOMPARE(restoreContactsFromFrame(QByteArray("not a sealed backup")), 9);
    QVERIFY(m_net.server->reset());
    QSignalSpy fetched(m_manager.get(), &ZemvoContactMan::signalContactRestoreComplete);
    // The 0 only says that the fetch was started; the restore itself is over when the completion
    // signal arrives.
    QCOMPARE(restoreContactsFromFrame(QByteArray()), 0);
    QVERIFY(waitForCount(fetched, 1, 20000));
    bool asked = false;
    // Only the end of the target is compared, as the path may have something in front of it.
    for (const QJsonValue &request : m_net.server->requests())
        asked = asked || request.toObject().value("target").toString().endsWith(QLatin1String("/getContacts.php"));
    QVERIFY(asked);

    // Every restored user opens in the next sign-in: its user ID is read
    // back from the stored row.
    m_clients->signOut();
    QVERIFY(m_clients->signIn(kAlice, "second"));
    for (const char *id : {"bob.contacts@example.org", "carol.contacts@example.org", "dan.contacts@example.org",
                           "erin.contacts@example.org"}) {
        ZemvoUser *user = listed(QLatin1String(id));
        QVERIFY2(user, id);
        QCOMPARE(user->getUserID(), QLatin1String(id));
    }
    m_clients->signOut();
}

// The device hand-over writes every listed user into the message; the
// receiving store takes them in one go.
void tst_ZemvoContactBackup::deviceHandOverCarriesTheListedUsers()
{
    // The store "first" still holds the contacts saved by the backup test, among them Dan with his
    // custom name.
    QVERIFY(m_clients->signIn(kAlice, "first"));
    ContactBackup message;
    ZemvoCore::ZemvoContactBackupResult exported;
    QVERIFY(ZemvoCore::exportUsersToContactBackup(QStringLiteral("5.98.4"), 77, message, exported));
    QCOMPARE(exported.success, 1);
    QCOMPARE(exported.count, message.contacts_size());
    // The number written must match the user list, so that no user is left out without notice.
    QCOMPARE(exported.count, ZemvoUserList::instance().count());
    QCOMPARE(qint64(message.version()), qint64(77));
    QCOMPARE(QString::fromStdString(message.platformversion()), QStringLiteral("5.98.4"));
    m_clients->signOut();

    QVERIFY(m_clients->registerUser(kAlice, "third", false));
    QVERIFY(m_clients->signIn(kAlice, "third"));
    // Dan is unknown here beforehand, so finding him later proves the import.
    QVERIFY(!listed(QStringLiteral("dan.contacts@example.org")));
    ZemvoCore::ZemvoContactBackupResult imported;
    QVERIFY(ZemvoCore::importUsersFromContactBackup(message, imported));
    QCOMPARE(imported.count, message.contacts_size());
    QCOMPARE(imported.version, qint64(77));
    // Signing out and in again makes the check read Dan from the stored row rather than from the
    // object the import left in memory.
    m_clients->signOut();
    QVERIFY(m_clients->signIn(kAlice, "third"));
    ZemvoUser *dan = listed(QStringLiteral("dan.contacts@example.org"));
    QVERIFY(dan);
    QCOMPARE(dan->userCustomName, QStringLiteral("Danny"));
    m_clients->signOut();
}

// A hand-over can name contacts the store already has (a second hand-over,
// or a contact met before it): their rows are updated, and the import
// counts them as stored.
void tst_ZemvoContactBackup::handOverIntoAStoreThatKnowsTheContacts()
{
    QVERIFY(m_clients->signIn(kAlice, "first"));
    ContactBackup message;
    ZemvoCore::ZemvoContactBackupResult exported;
    QVERIFY(ZemvoCore::exportUsersToContactBackup(QStringLiteral("5.98.4"), 78, message, exported));
    QVERIFY(message.contacts_size() > 0);
    ZemvoCore::ZemvoContactBackupResult imported;
    // The message goes back into the store it was exported from, so the contacts in it are known
    // there already.
    QVERIFY2(ZemvoCore::importUsersFromContactBackup(message, imported), qPrintable(imported.errorText));
    QCOMPARE(imported.success, 1);
    QCOMPARE(imported.count, message.contacts_size());
    // The list is no longer than the message: known contacts were updated in place and not added a
    // second time.
    QCOMPARE(ZemvoUserList::instance().count(), message.contacts_size());
    m_clients->signOut();
}

// An address is found whatever its case, and the result carries the registered spelling. An
// unknown address or number is an empty result, not an error: the test expects status 0 in all
// rows.
void tst_ZemvoContactBackup::validationFindsKnownUsers_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("isEmail");
    QTest::addColumn<QString>("found");
    QTest::newRow("registered, any case") << "Alice.Contacts@Example.org" << true << kAlice;
    QTest::newRow("in the accounts file") << "alice@example.org" << true << "alice@example.org";
    QTest::newRow("unknown address") << "nobody.contacts@example.org" << true << "";
    QTest::newRow("phone number") << "+41 79 000 00 00" << false << "";
}

void tst_ZemvoContactBackup::validationFindsKnownUsers()
{
    QFETCH(QString, value);
    QFETCH(bool, isEmail);
    QFETCH(QString, found);
    QVERIFY(m_clients->signIn(kAlice, "first"));
    ZemvoContactValidateContext context(value, isEmail, 4);
    // The value goes into exactly one of the two lists, chosen by isEmail, so an address is not
    // also looked up as a phone number.
    QCOMPARE(context.contact->emails.size() + context.contact->phoneNumbers.size(), 1);
    QCOMPARE(context.contact->emails.isEmpty(), !isEmail);
    QVERIFY(runOnce(*m_net.service, context));
    QCOMPARE(context.apiStatus, 0);
    QStringList ids;
    for (ZemvoUser *user : qAsConst(context.users))
        ids << user->getUserID();
    // An empty cell stands for no user at all; it must become an empty list and not a list holding
    // one empty string.
    QCOMPARE(ids, found.isEmpty() ? QStringList() : QStringList{found});
    m_clients->signOut();
}

void tst_ZemvoContactBackup::scanFindsContactsOfTheBook_data()
{
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<bool>("omitFirstList");
    QTest::addColumn<QStringList>("found");
    const QStringList book{"nobody.contacts@example.org", "Alice.Contacts@Example.org", "alice@example.org"};
    QTest::newRow("the known ones, in book order") << book << false << QStringList{kAlice, "alice@example.org"};
    // Without the e-mail addresses only the phone numbers are sent, and no account has the one
    // used here, so the same book finds nobody.
    QTest::newRow("addresses left out") << book << true << QStringList();
    QTest::newRow("nobody known") << QStringList{"nobody.contacts@example.org"} << false << QStringList();
    QTest::newRow("empty book") << QStringList() << false << QStringList();
}

void tst_ZemvoContactBackup::scanFindsContactsOfTheBook()
{
    QFETCH(QStringList, addresses);
    QFETCH(bool, omitFirstList);
    QFETCH(QStringList, found);
    QVERIFY(m_clients->signIn(kAlice, "first"));
    // The vector owns the contacts and the list only points to them. Since they are held by
    // pointer, they stay in place when the vector grows.
    std::vector<std::unique_ptr<Contact>> book;
    QList<Contact *> contacts;
    for (const QString &address : addresses) {
        book.push_back(std::make_unique<Contact>());
        book.back()->name = QStringLiteral("Someone");
        book.back()->emails << address;
        // All contacts share an unregistered number, so a hit can come only from an address.
        book.back()->phoneNumbers << QStringLiteral("+41 79 000 00 00");
        contacts << book.back().get();
    }
    const QString tag = QStringLiteral("scan-1");
    const QString scan = m_manager->contactScanString(contacts, omitFirstList, tag);
    QCOMPARE(m_manager->status(), 1);
    // Even the empty book gives a text that can be posted, and the answer to it must be read as
    // nobody found with status 0.
    QVERIFY(!scan.isEmpty());
    ContactScanContext context(scan, tag);
    QVERIFY(runOnce(*m_net.service, context));
    QCOMPARE(context.apiStatus, 0);
    QCOMPARE(context.found, found);
    m_clients->signOut();
}

// A status from the server is passed on as it is, here 7. A body that does not open as a backup
// gets 9, the same status that a push frame with unreadable data gets.
void tst_ZemvoContactBackup::failedImportIsReportedAndLeavesBackupDue_data()
{
    QTest::addColumn<QJsonObject>("script");
    QTest::addColumn<int>("apiStatus");
    QTest::newRow("server status") << QJsonObject{{"apiStatus", 7}} << 7;
    QTest::newRow("not a backup of this account") << QJsonObject{{"body", QString(64, 'x')}} << 9;
}

void tst_ZemvoContactBackup::failedImportIsReportedAndLeavesBackupDue()
{
    QFETCH(QJsonObject, script);
    QFETCH(int, apiStatus);
    QVERIFY(m_clients->signIn(kAlice, "second"));
    ZemvoCore::ZemvoAccount *account = ZemvoContactMan::account();
    // The backup is made due first; the failed restore must then leave the mark, the changed
    // contacts and the version untouched, or local changes would never be uploaded.
    QVERIFY(account && m_manager->setNeedsBackup());
    const qint32 version = account->bVersion;
    // The path is the same for all rows, so the rows name only the answer.
    script.insert("path", "/getContacts.php");
    QVERIFY(m_net.server->script(script));
    int status = 0;
    // The restore completes and returns true although it fails; the failure is read from the
    // status.
    QVERIFY(restore(&status));
    QCOMPARE(status, apiStatus);
    QVERIFY(account->needsBackup);
    QVERIFY(m_manager->contactsChanged());
    QCOMPARE(account->bVersion, version);
    m_clients->signOut();
}

// A device backup whose contacts the store refuses (a trigger of the store
// aborts every write of a user row) ends the load job at that step: it
// reports the failure with the import's text, and the conversations, which
// come after the contacts, are never restored.
void tst_ZemvoContactBackup::deviceRestoreEndsAtAFailedContactImport()
{
    QVERIFY(m_clients->signIn(kAlice, "first"));
    DeviceBackup backup;
    ZemvoCore::ZemvoContactBackupResult exported;
    QVERIFY(ZemvoCore::exportUsersToContactBackup(QStringLiteral("5.98.4"), 78, *backup.mutable_contactbackup(),
                                                  exported));
    QVERIFY(backup.contactbackup().contacts_size() > 0);
    backup.mutable_convobackup()->set_platformname("Linux");
    backup.mutable_convobackup()->set_platformversion("5.98.4");
    m_clients->signOut();

    QVERIFY(m_clients->signIn(kAlice, "second"));
    // The import inserts unknown users and updates known ones, and an SQLite trigger covers one
    // kind of write, so it takes two to refuse them all. The placeholder fills both the trigger's
    // name and its event.
    for (const char *event : {"INSERT", "UPDATE"}) {
        const QString sql = QStringLiteral("CREATE TRIGGER refuse_user_%1 BEFORE %1 ON Zemvo_User "
                                           "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                                .arg(QLatin1String(event));
        QVERIFY2(ZemvoDBAdapter::execQuery(sql).isActive(), qPrintable(sql));
    }
    // A failing check returns from the function at once, so the clean-up is tied to the scope. The
    // triggers live in the store of "second" and must be dropped while it is still open, before
    // the sign-out.
    const auto dropTriggers = qScopeGuard([this] {
        ZemvoDBAdapter::execQuery(QStringLiteral("DROP TRIGGER IF EXISTS refuse_user_INSERT"));
        ZemvoDBAdapter::execQuery(QStringLiteral("DROP TRIGGER IF EXISTS refuse_user_UPDATE"));
        m_clients->signOut();
    });
    DeviceTransferStats stats;
    // The job works on the backup and the stats through pointers; both are declared before it and
    // so outlive it.
    ZemvoDatabaseLoadContext job(&backup, &stats, false, false, 0);
    QSignalSpy completed(&job, &ZemvoDatabaseLoadContext::signalRequestCompleted);
    QVERIFY(!job.executeJob());
    // A failed job sends its completion signal too, and has done so by the time executeJob
    // returns.
    QVERIFY(!completed.isEmpty());
    QCOMPARE(job.result, -1);
    QVERIFY(!job.resultText.isEmpty());
    QCOMPARE(job.resultText, stats.errorText);
    QVERIFY2(stats.errorText.contains(QLatin1String("contacts could not be stored")), qPrintable(stats.errorText));
    // On failure the job says -1 but the stats say 0, so the two results cannot be compared with
    // each other.
    QCOMPARE(stats.result, 0);
    // The version is filled in although the import failed, which shows that the job got as far as
    // the contacts.
    QCOMPARE(stats.contactVersion, qint64(78));
    // The conversation restore would have named the backup's platform.
    QVERIFY2(stats.platform.isEmpty(), qPrintable(stats.platform));
    QCOMPARE(stats.oneToOneConvos + stats.rooms + stats.groups + stats.messages, 0);
}

// Every user row of the store, in order: what a restore must give back.
static QList<QSqlRecord> userRows()
{
    QList<QSqlRecord> rows;
    // The order by _id lets two readings be compared row by row; without it SQLite promises no
    // order. The records hold their own values and remain valid after the query is gone.
    QSqlQuery query = ZemvoDBAdapter::execQuery(QStringLiteral("SELECT * FROM Zemvo_User ORDER BY _id"));
    while (query.next())
        rows << query.record();
    return rows;
}

// A device backup whose conversations the store refuses (a record without
// its settings) after its contacts were imported: the whole restore rolls
// back. The contacts the store had keep their rows and their values in
// memory, and the ones the backup would have added are neither stored nor
// listed.
void tst_ZemvoContactBackup::failedDeviceRestoreLeavesTheContactsAsTheyWere()
{
    QVERIFY(m_clients->signIn(kAlice, "first"));
    DeviceBackup backup;
    ZemvoCore::ZemvoContactBackupResult exported;
    QVERIFY(ZemvoCore::exportUsersToContactBackup(QStringLiteral("5.98.4"), 79, *backup.mutable_contactbackup(),
                                                  exported));
    // Two are needed at least: one to be left out of the store and one to be changed by the
    // backup.
    QVERIFY(backup.contactbackup().contacts_size() > 1);
    m_clients->signOut();

    QVERIFY(m_clients->registerUser(kAlice, "fifth", false));
    QVERIFY(m_clients->signIn(kAlice, "fifth"));
    const auto signOut = qScopeGuard([this] { m_clients->signOut(); });
    // The store knows every contact of the backup but one it has not met.
    int unknown = -1;
    // The index is searched for rather than fixed, because a new store may list some of the
    // contacts already.
    for (int i = 0; i < backup.contactbackup().contacts_size() && unknown < 0; ++i) {
        if (!listed(QString::fromStdString(backup.contactbackup().contacts(i).id())))
            unknown = i;
    }
    QVERIFY(unknown >= 0);
    const QString missing = QString::fromStdString(backup.contactbackup().contacts(unknown).id());
    ContactBackup known = backup.contactbackup();
    // Only the copy loses the entry; the backup itself stays whole and brings the missing contact
    // along later.
    known.mutable_contacts()->DeleteSubrange(unknown, 1);
    ZemvoCore::ZemvoContactBackupResult first;
    QVERIFY2(ZemvoCore::importUsersFromContactBackup(known, first), qPrintable(first.errorText));
    QVERIFY(!listed(missing));
    const QString changedId = QString::fromStdString(known.contacts(0).id());
    ZemvoUser *changed = listed(changedId);
    QVERIFY(changed);
    // These are copies of the values. The pointer shows the live object, which the restore
    // changes, so it could not serve as its own reference.
    const QString customName = changed->userCustomName;
    const bool starred = changed->isStarred;
    const QList<QSqlRecord> before = userRows();
    const int listedBefore = ZemvoUserList::instance().count();

    // Finds the contact known.contacts(0) in the full backup. If the left out entry was number 0,
    // the rest moved up and it is number 1 there; if it was a later one, say 3, it is still number
    // 0.
    const int changedIndex = unknown == 0 ? 1 : 0;
    backup.mutable_contactbackup()->mutable_contacts(changedIndex)->set_customname("Renamed by the backup");
    // Turned to the opposite of the stored value, so that a change left behind in memory shows
    // whatever the value was.
    backup.mutable_contactbackup()->mutable_contacts(changedIndex)->set_starred(!starred);
    backup.mutable_convobackup()->set_platformname("Linux");
    backup.mutable_convobackup()->add_convos()->set_vgroupid("O0000000000000000000000000000000000000001");
    DeviceTransferStats stats;
    ZemvoDatabaseLoadContext job(&backup, &stats, false, false, 0);
    QVERIFY(!job.executeJob());
    QCOMPARE(job.result, -1);
    QVERIFY(!job.resultText.isEmpty());
    QCOMPARE(stats.result, 0);

    QCOMPARE(userRows(), before);
    QCOMPARE(ZemvoUserList::instance().count(), listedBefore);
    QVERIFY(!listed(missing));
    // The very same object must still be listed, not an equal new one, so that pointers taken
    // before the restore stay valid.
    QCOMPARE(listed(changedId), changed);
    QCOMPARE(changed->userCustomName, customName);
    QCOMPARE(changed->isStarred, starred);
    // Nothing of the restore is pending in the store's connection.
    QVERIFY(ZemvoDBAdapter::execQuery(QStringLiteral("BEGIN")).isActive());
    // SQLite refuses a BEGIN inside an open transaction, so the one above succeeds only if the
    // restore left none. This ends the empty transaction the check opened.
    QVERIFY(ZemvoDBAdapter::execQuery(QStringLiteral("ROLLBACK")).isActive());
}

QTEST_GUILESS_MAIN(tst_ZemvoContactBackup)
#include "tst_zemvocontactbackup.moc"
