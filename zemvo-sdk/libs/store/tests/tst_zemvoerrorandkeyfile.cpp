/*
 * Checks how the database key file is written, read and turned into a store key, and how
 * ZemvoError rows are sealed, loaded and deleted in a real SQLCipher store. The key-file tests
 * come first and work without a session; cleanup() wipes the data directory after each of them.
 * The first call of signInWithStore() sets m_session, and from then on cleanup() keeps the store
 * and only empties three tables. Qt Test runs the slots in declaration order, so moving one
 * changes the state it starts from. Some tests run the sqlcipher program on the same database file
 * to act as a second reader or writer.
 */
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <unistd.h>

#include "RowTestSession.h"
#include "StoreTestSupport.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoError.h"
#include "ZemvoValueBridge.h"

#include <zemvocore/ZemvoCore.h>

using namespace StoreTest;
using ZemvoCore::ZemvoError;

namespace {

// Gives the first column of each row as text. A NULL becomes an empty string, and a failed query
// looks like an empty table, so a comparison with a non-empty list also catches bad SQL.
QStringList rows(const QString &sql)
{
    QStringList out;
    QSqlQuery q = ZemvoDBAdapter::execQuery(sql);
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// A missing, unreadable or empty file all give an empty array, so compare the result only with
// content known to be non-empty.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncating keeps the tail of a longer old file from surviving, and the size comparison turns a
// short write or write's -1 into false.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The second key-file form, made by the core library's own encoder.
QByteArray serverEncoded(const QByteArray &bytes, const QString &password)
{
    CFStringRef pass = cfStringFromQString(password);
    // The encoder is keyed with the UTF-8 text of the server hash, not with the password itself.
    const QByteArray hash = qStringFromCFString(getServerHash(pass), true).toUtf8();
    CFDataRef plain = cfDataFromByteArray(bytes);
    CFDataRef key = cfDataFromByteArray(hash);
    const QByteArray out = byteArrayFromCFData(encodeServerText(plain, key), true);
    // Only the three references held in local variables are released here; the hash and the
    // encoded data go straight into converters called with true.
    CFRelease(pass);
    CFRelease(plain);
    CFRelease(key);
    return out;
}

} // namespace

class TestZemvoErrorAndKeyFile : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase() once before the first test, cleanup() after each test, and
    // cleanupTestCase() once at the end.
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void keyFileGivesTheStoreKey();
    void keyFileIsReplacedWhole();
    void unwritableKeyFileGivesNoKey();
    void loadDBKeyCases();
    void secondFormIsDecodedFirst();

    // Before errorRowsRoundTrip, which ends the shared session.
    void errorTextMovedToAnotherRowDoesNotOpen();
    void accountValuesSwappedRefuseTheSignIn();
    void errorRowsRoundTrip();
    void errorWithoutReferencesStoresNulls();
    void failedSaveLeavesTheErrorUnsaved();
    void deleteErrorsOfMessageAndUser();

private:
    // Needed at the start of each error test. Only the first call creates the store and signs in;
    // later calls return at once because m_session is set.
    void signInWithStore();
    // Holds the key file and the database for the whole run, and is removed with the test object.
    QTemporaryDir m_dir;
    // One generated account serves all tests. Its keyFile bytes are the plain form that the
    // key-file tests write and compare with.
    RowTest::Account m_account;
    // Null as long as only key-file tests have run. It also selects what cleanup() does, so set it
    // only while a signed-in store exists.
    ZemvoSessionRef m_session = nullptr;
};

void TestZemvoErrorAndKeyFile::initTestCase()
{
    LogCapture::instance().install();
    QVERIFY(m_dir.isValid());
    // The key-file and database paths must point into the temporary directory before a test uses
    // them.
    useDataDirectory(m_dir.path());
    m_account = RowTest::generateAccount(QStringLiteral("ann"));
    QVERIFY(!m_account.keyFile.isEmpty());
}

// Works in two modes. With a shared session it restores that session and empties the tables;
// without one it signs out and deletes what the test left on disk.
void TestZemvoErrorAndKeyFile::cleanup()
{
    if (m_session) {
        // The error tests share one signed-in store (opening one costs a
        // password derivation); they leave only the account row behind.
        setActiveSession(m_session);
        // Errors are deleted before the messages and users they refer to, so no error row is left
        // pointing at a row that is gone.
        for (const QString &table : {QStringLiteral("Zemvo_Error"), QStringLiteral("Zemvo_Message"),
                                     QStringLiteral("Zemvo_User")})
            ZemvoDBAdapter::execQuery(QStringLiteral("DELETE FROM %1").arg(table)).finish();
        return;
    }
    RowTest::signOut();
    for (const QString &name : QDir(m_dir.path()).entryList(QDir::Files))
        QFile::remove(m_dir.filePath(name));
    // Some tests put a folder where the key file belongs. The loop above lists plain files only,
    // so the folder needs its own removal.
    QDir(ZemvoDBAdapter::keyFilePath()).removeRecursively();
}

void TestZemvoErrorAndKeyFile::cleanupTestCase()
{
    // The pointer is dropped before signing out, so the fixture holds no session that has ended.
    m_session = nullptr;
    RowTest::signOut();
}

void TestZemvoErrorAndKeyFile::signInWithStore()
{
    if (m_session)
        return;
    // The cleanup of the last key-file test has emptied the directory, so the store is created
    // from nothing.
    QVERIFY(RowTest::createStore(m_account));
    m_session = RowTest::signIn();
    QVERIFY(m_session);
}

void TestZemvoErrorAndKeyFile::keyFileGivesTheStoreKey()
{
    // One call both writes the file and returns the key derived from it.
    const zemvo::SecretString key = ZemvoDBAdapter::writeDBKeyFile(m_account.keyFile, RowTest::password);
    QCOMPARE(int(key.size()), 64); // SQLCipher's raw-key length
    // The first form is the account's bytes unchanged, with no encoding around them.
    QCOMPARE(readFile(ZemvoDBAdapter::keyFilePath()), m_account.keyFile);
    QVERIFY(ZemvoDBAdapter::initializeDB(key, nullptr));
    QVERIFY(!ZemvoDBAdapter::execQuery(QStringLiteral("INSERT INTO Zemvo_Tombstone (vgroupId) VALUES ('t')"))
                 .lastError()
                 .isValid());
    // Our own connection is closed before another program opens the same file.
    ZemvoDBAdapter::closeDatabase();
    // Debian's sqlcipher opens the store with the same key text.
    const CliResult read = runCli(QStringLiteral("sqlcipher"), ZemvoDBAdapter::databaseFilePath(),
                                  QStringLiteral("SELECT vgroupId FROM Zemvo_Tombstone;"), text(key));
    QCOMPARE(read.out.trimmed(), QStringLiteral("t"));
    // The same password and file give the same key; another password none.
    QVERIFY(ZemvoDBAdapter::loadDBKey(RowTest::password, QString(), 0) == key);
    QVERIFY(ZemvoDBAdapter::loadDBKey(QStringLiteral("wrong"), QString(), 0).empty());
}

void TestZemvoErrorAndKeyFile::keyFileIsReplacedWhole()
{
    // Filler that must vanish: if any of it outlived the write, the comparison with the account's
    // bytes would fail.
    QVERIFY(writeFile(ZemvoDBAdapter::keyFilePath(), QByteArray(4096, 'x')));
    QVERIFY(!ZemvoDBAdapter::writeDBKeyFile(m_account.keyFile, RowTest::password).empty());
    QCOMPARE(ZemvoDBAdapter::readDBKeyFileRaw(), m_account.keyFile);
    ZemvoDBAdapter::removeDBKeyFile();
    QVERIFY(!QFile::exists(ZemvoDBAdapter::keyFilePath()));
    // After the removal both readers answer with an empty value, the same way as for a file that
    // was never written.
    QVERIFY(ZemvoDBAdapter::readDBKeyFileRaw().isEmpty());
    QVERIFY(ZemvoDBAdapter::loadDBKey(RowTest::password, QString(), 0).empty());
}

void TestZemvoErrorAndKeyFile::unwritableKeyFileGivesNoKey()
{
    // A folder cannot be opened for writing as a file even by root, so this case does not depend
    // on who runs the test.
    QVERIFY(QDir().mkpath(ZemvoDBAdapter::keyFilePath())); // a folder where the file belongs
    // Clearing the log first makes the count of 1 belong to this call alone.
    LogCapture::instance().clear();
    const zemvo::SecretString key = ZemvoDBAdapter::writeDBKeyFile(m_account.keyFile, RowTest::password);
    QVERIFY(key.empty());
    QCOMPARE(LogCapture::instance().count(QStringLiteral("DATABASE KEY FILE: Can't write the key file")), 1);
    // No new store is keyed with a key nobody can derive again.
    QVERIFY(!ZemvoDBAdapter::initializeDB(key, nullptr));
    QVERIFY(!QFile::exists(ZemvoDBAdapter::databaseFilePath()));
}

// Walks one path through its states: no file, good file, empty file, good file again, no
// permissions, folder. Each step builds on what the one before left behind.
void TestZemvoErrorAndKeyFile::loadDBKeyCases()
{
    QVERIFY(ZemvoDBAdapter::loadDBKey(RowTest::password, QString(), 0).empty()); // no file
    QVERIFY(writeFile(ZemvoDBAdapter::keyFilePath(), m_account.keyFile));
    const zemvo::SecretString key = ZemvoDBAdapter::loadDBKey(RowTest::password, QString(), 0);
    QCOMPARE(int(key.size()), 64); // SQLCipher's raw-key length
    // An empty or unreadable file gives no key (never the one derived before)
    // and says so.
    QVERIFY(writeFile(ZemvoDBAdapter::keyFilePath(), QByteArray()));
    LogCapture::instance().clear();
    QVERIFY(ZemvoDBAdapter::loadDBKey(RowTest::password, QString(), 0).empty());
    QCOMPARE(LogCapture::instance().count(QStringLiteral("DATABASE KEY FILE: The key file is empty")), 1);
    // The good file comes back between two failures, to show that the empty result was not
    // remembered either.
    QVERIFY(writeFile(ZemvoDBAdapter::keyFilePath(), m_account.keyFile));
    QVERIFY(ZemvoDBAdapter::loadDBKey(RowTest::password, QString(), 0) == key);
    // An empty permission set takes away every read and write bit, giving mode 0000.
    QVERIFY(QFile::setPermissions(ZemvoDBAdapter::keyFilePath(), QFileDevice::Permissions()));
    LogCapture::instance().clear();
    const bool root = ::geteuid() == 0; // root reads a file of mode 0000
    if (!root) {
        QVERIFY(ZemvoDBAdapter::loadDBKey(RowTest::password, QString(), 0).empty());
        QCOMPARE(LogCapture::instance().count(QStringLiteral("DATABASE KEY FILE: Can't read the key file")), 1);
    }
    // Removing a file needs write permission on its directory, not on the file, so this works in
    // spite of mode 0000.
    QVERIFY(QFile::remove(ZemvoDBAdapter::keyFilePath()));
    QVERIFY(QDir().mkpath(ZemvoDBAdapter::keyFilePath())); // a folder cannot be read as a file, even by root
    LogCapture::instance().clear();
    QVERIFY(ZemvoDBAdapter::loadDBKey(RowTest::password, QString(), 0).empty());
    // Only the prefix and at least one line are asked for here, as the test does not fix which
    // message a folder produces.
    QVERIFY(LogCapture::instance().count(QStringLiteral("DATABASE KEY FILE:")) >= 1);
    QVERIFY(QDir(ZemvoDBAdapter::keyFilePath()).removeRecursively());
}

// The last argument tells the reader which form to expect: 1 decodes the file with the password
// first, 0 takes its bytes as they are.
void TestZemvoErrorAndKeyFile::secondFormIsDecodedFirst()
{
    // The key from the plain form is the reference: the encoded file must lead to this same key
    // once decoded.
    const zemvo::SecretString plainKey = ZemvoDBAdapter::writeDBKeyFile(m_account.keyFile, RowTest::password);
    QVERIFY(writeFile(ZemvoDBAdapter::keyFilePath(), serverEncoded(m_account.keyFile, RowTest::password)));
    QCOMPARE(ZemvoDBAdapter::readDBKeyFileBytes(RowTest::password, QString(), 1), m_account.keyFile);
    // Read as the first form, the bytes come back still encoded and so differ from the account's.
    QVERIFY(ZemvoDBAdapter::readDBKeyFileBytes(RowTest::password, QString(), 0) != m_account.keyFile);
    QVERIFY(ZemvoDBAdapter::loadDBKey(RowTest::password, QString(), 1) == plainKey);
    QVERIFY(ZemvoDBAdapter::loadDBKey(RowTest::password, QString(), 0).empty()); // not the first form
}

void TestZemvoErrorAndKeyFile::errorRowsRoundTrip()
{
    signInWithStore();
    // The message and user rows must exist before the error that refers to them;
    // failedSaveLeavesTheErrorUnsaved() shows the save being refused otherwise.
    QVERIFY(!ZemvoDBAdapter::execQuery(QStringLiteral("INSERT INTO Zemvo_Message (_id) VALUES (7)")).lastError().isValid());
    QVERIFY(!ZemvoDBAdapter::execQuery(QStringLiteral("INSERT INTO Zemvo_User (_id, userIDHash) VALUES (3, 'h3')")).lastError().isValid());
    // The constructor with values saves at once, which is why the id is already positive and
    // nothing is left modified.
    ZemvoError created(42, QStringLiteral("Recipient has no devices"), 7, QStringLiteral("h3"));
    QVERIFY(created.id() > 0);
    QVERIFY(!created.isModified());
    // The text is stored sealed, never in the clear.
    QSqlQuery raw = ZemvoDBAdapter::execQuery(QStringLiteral("SELECT stringSec, code, msgRef, userRef FROM Zemvo_Error"));
    QVERIFY(raw.next());
    QVERIFY(!raw.value(0).toByteArray().isEmpty());
    QVERIFY(!raw.value(0).toByteArray().contains("devices"));
    QCOMPARE(raw.value(1).toInt(), 42);
    QCOMPARE(raw.value(2).toInt(), 7);
    QCOMPARE(raw.value(3).toString(), QStringLiteral("h3"));
    // Ends the read statement, so that it does not stay open on the table during the steps below.
    raw.finish();

    ZemvoError loaded(created.id());
    QCOMPARE(loaded.code(), 42);
    QCOMPARE(loaded.msgRef(), 7);
    QCOMPARE(loaded.userRef(), QStringLiteral("h3"));
    QCOMPARE(loaded.errorText(), QStringLiteral("Recipient has no devices"));
    // Loaded while the session is active, but its text is not asked for yet. It gives the
    // unknown-error text below, so the opening happens in errorText() and not at load time.
    ZemvoError again(created.id());
    setActiveSession(nullptr); // the kept text needs no session; a fresh load cannot open it
    QCOMPARE(loaded.errorText(), QStringLiteral("Recipient has no devices"));
    QCOMPARE(again.errorText(), ZemvoError::unknownErrorText);
    // An id with no row gives -1, the same value an unsaved error has.
    QCOMPARE(ZemvoError(9999).id(), -1);
}

// Debian's sqlcipher copies one error's sealed text into another error row:
// it does not open there (the reader gets the unknown-error text, not the
// other error's), and the row keeps the bytes.
void TestZemvoErrorAndKeyFile::errorTextMovedToAnotherRowDoesNotOpen()
{
    signInWithStore();
    // Message 0 and an empty user mean no reference, so no parent rows are needed.
    ZemvoError first(1, QStringLiteral("Recipient has no devices"), 0, QString());
    ZemvoError second(2, QStringLiteral("Server error"), 0, QString());
    QVERIFY(first.id() > 0 && second.id() > 0);
    const QString key = text(ZemvoDBAdapter::loadDBKey(RowTest::password, QString(), 0));
    const CliResult moved = runCli(QStringLiteral("sqlcipher"), ZemvoDBAdapter::databaseFilePath(),
                                   QStringLiteral("UPDATE Zemvo_Error SET stringSec = (SELECT stringSec FROM Zemvo_Error "
                                                  "WHERE _id = %1) WHERE _id = %2;")
                                       .arg(first.id())
                                       .arg(second.id()),
                                   key);
    QVERIFY2(moved.exitCode == 0 && moved.err.isEmpty(), qPrintable(moved.err));
    ZemvoError loaded(second.id());
    // The code is a plain column, so the row still loads; only the sealed text fails to open.
    QCOMPARE(loaded.code(), 2);
    QCOMPARE(loaded.errorText(), ZemvoError::unknownErrorText);
    // Equal bytes prove that the update took place and that the failed opening did not rewrite or
    // clear the column.
    QCOMPARE(rows(QStringLiteral("SELECT hex(stringSec) FROM Zemvo_Error WHERE _id = %1").arg(second.id())),
             rows(QStringLiteral("SELECT hex(stringSec) FROM Zemvo_Error WHERE _id = %1").arg(first.id())));
    QCOMPARE(ZemvoError(first.id()).errorText(), QStringLiteral("Recipient has no devices"));
}

// Two sealed values of the account row swapped by another program: the
// sign-in refuses them (-19, no session) and leaves the row alone; swapped
// back, the same store signs in again.
void TestZemvoErrorAndKeyFile::accountValuesSwappedRefuseTheSignIn()
{
    signInWithStore();
    // The key is fetched as text for the command line, which opens the store without our session.
    const QString key = text(ZemvoDBAdapter::loadDBKey(RowTest::password, QString(), 0));
    m_session = nullptr;
    RowTest::signOut();
    const QString path = ZemvoDBAdapter::databaseFilePath();
    // SQL reads the right-hand sides from the old row, so both columns swap without a temporary
    // value, and running the statement a second time puts them back.
    const QString swap = QStringLiteral("UPDATE Zemvo_Account SET %1 = %2, %2 = %1 WHERE _id = 1;");
    const QString read = QStringLiteral("SELECT hex(ePrivateKey) || ':' || hex(userSigningKey) FROM Zemvo_Account;");
    const QString before = runCli(QStringLiteral("sqlcipher"), path, read, key).out.trimmed();
    // Each pair is swapped, refused and swapped back before the next one, so a refusal has a
    // single cause.
    for (const auto &[a, b] : {std::pair{"userName", "appID"}, std::pair{"ePrivateKey", "userSigningKey"}}) {
        QCOMPARE(runCli(QStringLiteral("sqlcipher"), path, swap.arg(QLatin1String(a), QLatin1String(b)), key).exitCode, 0);
        int32_t status = 0;
        QCOMPARE(RowTest::signIn(RowTest::password, &status), nullptr);
        QCOMPARE(status, -19);
        RowTest::signOut();
        QCOMPARE(runCli(QStringLiteral("sqlcipher"), path, swap.arg(QLatin1String(a), QLatin1String(b)), key).exitCode, 0);
    }
    // Both swaps have been undone, so a difference here would mean that a refused sign-in had
    // written to these two columns.
    QCOMPARE(runCli(QStringLiteral("sqlcipher"), path, read, key).out.trimmed(), before);
    int32_t status = 0;
    // The new session becomes the shared one again; the error tests that follow reuse it.
    m_session = RowTest::signIn(RowTest::password, &status);
    QVERIFY(m_session);
    QCOMPARE(status, 1);
}

void TestZemvoErrorAndKeyFile::errorWithoutReferencesStoresNulls()
{
    signInWithStore();
    ZemvoError error(3, QStringLiteral("Server error"), 0, QString());
    QVERIFY(error.id() > 0);
    // ifnull makes NULL visible as text. A stored 0 and an empty string would read "0:" instead of
    // "null:null".
    QCOMPARE(rows(QStringLiteral("SELECT ifnull(msgRef, 'null') || ':' || ifnull(userRef, 'null') FROM Zemvo_Error")),
             QStringList{QStringLiteral("null:null")});
}

// A refused save leaves the object usable: the id stays -1, no row is written, and the values are
// kept so that Save() can be called again.
void TestZemvoErrorAndKeyFile::failedSaveLeavesTheErrorUnsaved()
{
    signInWithStore();
    ZemvoError error(5, QStringLiteral("orphan"), 12345, QString()); // no such message
    QCOMPARE(error.id(), -1);
    QVERIFY(rows(QStringLiteral("SELECT COUNT(*) FROM Zemvo_Error")) == QStringList{QStringLiteral("0")});
    QVERIFY(!ZemvoDBAdapter::execQuery(QStringLiteral("INSERT INTO Zemvo_Message (_id) VALUES (12345)")).lastError().isValid());
    QVERIFY(error.Save()); // retried once the message exists
    QVERIFY(error.id() > 0);
}

void TestZemvoErrorAndKeyFile::deleteErrorsOfMessageAndUser()
{
    signInWithStore();
    // The apostrophe in o'brien checks that user names reach the delete intact; the second user,
    // o, is the part in front of it.
    for (const QString &sql : {QStringLiteral("INSERT INTO Zemvo_Message (_id) VALUES (1), (2)"),
                               QStringLiteral("INSERT INTO Zemvo_User (_id, userIDHash) VALUES (1, 'o''brien'), (2, 'o')")})
        QVERIFY(!ZemvoDBAdapter::execQuery(sql).lastError().isValid());
    ZemvoError a(1, QStringLiteral("a"), 1, QStringLiteral("o'brien"));
    ZemvoError b(2, QStringLiteral("b"), 1, QStringLiteral("o"));
    ZemvoError c(3, QStringLiteral("c"), 1, QString());
    ZemvoError d(4, QStringLiteral("d"), 2, QStringLiteral("o'brien"));
    // Message and user must both match, so only error 1 goes: 2 has another user, 3 has none and 4
    // belongs to message 2.
    ZemvoError::deleteErrorsForMessageAndUser(1, QStringLiteral("o'brien"));
    QCOMPARE(rows(QStringLiteral("SELECT code FROM Zemvo_Error ORDER BY code")), QStringList({"2", "3", "4"}));
    // An empty user means errors without a user, not errors of every user: 3 goes while 2 stays.
    ZemvoError::deleteErrorsForMessageAndUser(1, QString());
    QCOMPARE(rows(QStringLiteral("SELECT code FROM Zemvo_Error ORDER BY code")), QStringList({"2", "4"}));
    // Without a user argument everything of message 1 goes, here error 2, and error 4 of message 2
    // is left.
    ZemvoError::deleteErrorsForMessage(1);
    QCOMPARE(rows(QStringLiteral("SELECT code FROM Zemvo_Error ORDER BY code")), QStringList({"4"}));
}

QTEST_GUILESS_MAIN(TestZemvoErrorAndKeyFile)
#include "tst_zemvoerrorandkeyfile.moc"
