// Sessions of the core library over a real account: the database key from
// the password and key file, opening and ending sessions, values sealed with
// the local key (and refused when changed), user records and aliases.
#include "CoreAccountFixture.h"
#include "CoreTestSupport.h"

#include <zemvocore/ZemvoCore.h>
#include <zemvocore/ZemvoCoreAccount.h>

#include <openssl/evp.h>

#include <cstdio>
#include <functional>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

using namespace coretest;

namespace {

// Opens sessions on a real account and checks what goes into and comes out of them.
// CoreSessionTest shares one account among its tests and gives each a fresh active session built
// from the cached storage keys; calls on it report through a status, where 1 is success and a
// negative value names the kind of refusal. Round trips are paired with near misses such as a
// wrong password, one flipped bit or another column. Some results are compared with a second
// source: a child run of this binary, Python's bcrypt, or a hash worked out here with OpenSSL.
const char *kPassword = "correct horse";

// The user ID hash computed here on its own: SHA-256 of the name repeated
// 11759 times, hex.
std::string expectedUserIdHash(const std::string &name)
{
    std::string repeated;
    for (int i = 0; i < 11759; ++i)
        repeated += name;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(repeated.data(), repeated.size(), digest, &length, EVP_sha256(), nullptr);
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // The high half of each byte comes first, so 0xa7 becomes "a7" and the 32 bytes of SHA-256
        // become 64 characters.
        hex.push_back(digits[digest[i] >> 4]);
        hex.push_back(digits[digest[i] & 15]);
    }
    return hex;
}

// The account outlives the sessions opened from it. Some tests end m_session themselves, so
// TearDown clears the active session without touching m_session, which may already have ended.
class CoreSessionTest : public LeakCheckedTest
{
protected:
    static void SetUpTestSuite() { s_account = std::make_unique<TestAccount>(makeAccount("ann", "uid-1000:machine-a", kPassword)); }
    static void TearDownTestSuite() { s_account.reset(); }

    void SetUp() override
    {
        LeakCheckedTest::SetUp();
        int32_t status = 0;
        m_session = openWithStorageKeys(*s_account, &status);
        ASSERT_EQ(status, 1);
        setActiveSession(m_session);
    }
    void TearDown() override
    {
        setActiveSession(nullptr);
        LeakCheckedTest::TearDown();
    }

    static std::unique_ptr<TestAccount> s_account;
    ZemvoSessionRef m_session = nullptr;
};
std::unique_ptr<TestAccount> CoreSessionTest::s_account;

// A refusal shows up here as an empty string, because text() turns the null result into "", and
// the reason is left in status.
std::string databaseKey(const ByteVector &keyFile, const std::string &password, int32_t *status)
{
    Releaser r;
    return text(r(zemvoDataBaseKeyPasswordToDBKey(r(cfString(password)), r(cfData(keyFile)), status)));
}

TEST_F(CoreSessionTest, databaseKeyFollowsPasswordAndKeyFile)
{
    int32_t status = 0;
    std::string key = databaseKey(s_account->keyFile, kPassword, &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(key, s_account->databaseKey);
    EXPECT_EQ(key.size(), 64u); // SQLCipher's raw-key length
    EXPECT_EQ(databaseKey(s_account->keyFile, "wrong horse", &status), "");
    EXPECT_EQ(status, -7);
    // Only the first 20 bytes are kept, so the file is refused for its form with -2 although the
    // password is right. A wrong password on a whole file gives -7 instead, and the two must stay
    // distinct.
    ByteVector truncated(s_account->keyFile.begin(), s_account->keyFile.begin() + 20);
    EXPECT_EQ(databaseKey(truncated, kPassword, &status), "");
    EXPECT_EQ(status, -2);
}

TEST_F(CoreSessionTest, cachedKeysGiveTheSameDatabaseKey)
{
    Releaser r;
    int32_t status = 0;
    // This is the second road to the key: the packed storage keys take the place of the password
    // and key file, and must lead to the same 64 characters.
    CFStringRef key = r(zemvoDataBaseCachedKeysToDBKey(r(cfData(s_account->packedStorageKeys)), &status));
    EXPECT_EQ(status, 1);
    EXPECT_EQ(text(key), s_account->databaseKey);
}

// A second process derives the key from the same file and password.
TEST_F(CoreSessionTest, databaseKeyIsTheSameInAnotherProcess)
{
    // A folder of its own: runs of this test in other build trees share /tmp.
    std::string dir = ::testing::TempDir() + "zemvo-core-session-XXXXXX";
    // mkdtemp writes the final name over the XXXXXX inside the string's own buffer, so dir holds
    // the real folder from here on.
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    std::string path = dir + "/zemvo_db.sqlite.zmv";
    {
        // The inner scope closes the stream, which flushes the file to disk before the child
        // process reads it.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char *>(s_account->keyFile.data()),
                  static_cast<std::streamsize>(s_account->keyFile.size()));
    }
    // The shell sets the variable for this one command. argv[0] is the running test binary, and
    // the filter limits the child to the single test that prints the key.
    std::string cmd = "ZEMVO_CHILD_KEYFILE=" + path + " " + testing::internal::GetArgvs()[0]
                      + " --gtest_filter=ChildProcess.printsDatabaseKey";
    FILE *pipe = popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char chunk[512];
    // The pipe is read to its end before pclose, since a child that fills the pipe would otherwise
    // wait for a reader.
    while (size_t n = fread(chunk, 1, sizeof chunk, pipe))
        output.append(chunk, n);
    // A zero exit status also means that the child's own check of the derivation status passed.
    ASSERT_EQ(pclose(pipe), 0);
    // The line is searched for because the child's test framework prints around it. The newline in
    // the pattern makes sure that a longer key would not match.
    EXPECT_NE(output.find("KEY=" + s_account->databaseKey + "\n"), std::string::npos) << output;
    std::filesystem::remove_all(dir);
}

// This is a plain TEST without the fixture, so the child builds no account: it has nothing but the
// file and the compiled-in password to derive the key from. In an ordinary run the variable is
// unset and the test is skipped.
TEST(ChildProcess, printsDatabaseKey)
{
    const char *path = std::getenv("ZEMVO_CHILD_KEYFILE");
    if (!path)
        GTEST_SKIP() << "run by databaseKeyIsTheSameInAnotherProcess";
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration; the empty
    // braces make the end-of-stream iterator.
    ByteVector file((std::istreambuf_iterator<char>(in)), {});
    int32_t status = 0;
    std::printf("KEY=%s\n", databaseKey(file, kPassword, &status).c_str());
    EXPECT_EQ(status, 1);
}

TEST_F(CoreSessionTest, passwordOpensTheSessionAndOnlyTheRightOne)
{
    int32_t status = 0;
    ZemvoSessionRef session = openWithPassword(*s_account, kPassword, &status);
    ASSERT_EQ(status, 1);
    Releaser r;
    // Unlocking checks the password against the key file for a session that is already open. A
    // wrong one gives -7 and leaves the session usable, as the getters below show.
    EXPECT_EQ(unlockSessionWithPassword(session, r(cfString(kPassword)), r(cfData(s_account->keyFile))), 1);
    EXPECT_EQ(unlockSessionWithPassword(session, r(cfString("nope")), r(cfData(s_account->keyFile))), -7);
    EXPECT_EQ(text(activeSessionGetUsername(session, &status)), "ann");
    EXPECT_EQ(text(activeSessionGetAppID(session, &status)), s_account->appIdHex);
    // The session was opened beside the active one, so it has to be ended here; TearDown ends just
    // the active session.
    logoutActiveSession(session);
    EXPECT_EQ(openWithPassword(*s_account, "nope", &status), nullptr);
    EXPECT_EQ(status, -7);
}

TEST_F(CoreSessionTest, accountOfAnotherInstallationDoesNotOpen)
{
    TestAccount other = makeAccount("bob", "uid-1001:machine-b", kPassword);
    TestAccount mixed = *s_account;
    // Both accounts have the same password, so it is not the password that fails. The foreign node
    // key is sealed under the other account's keys and does not open with these, hence -19.
    mixed.sealedNodeKey = other.sealedNodeKey;
    int32_t status = 0;
    EXPECT_EQ(openWithStorageKeys(mixed, &status), nullptr);
    EXPECT_EQ(status, -19);
    // The copy is taken afresh so that the short salt is its one defect. A wrong length is a
    // malformed argument and gives -2, not the -19 of a sealed part that does not open.
    mixed = *s_account;
    mixed.deviceSalt.resize(10);
    EXPECT_EQ(openWithStorageKeys(mixed, &status), nullptr);
    EXPECT_EQ(status, -2);
}

// A place is table, column and row. Several tests share this one, also across threads, which works
// because it is constant.
const ZemvoSealPlace kPlace{"Zemvo_User", "userImageSec", "5e1f"};

TEST_F(CoreSessionTest, sealedBytesRoundTripAndRefuseEveryChange)
{
    Releaser r;
    int32_t status = 0;
    ByteVector plain{'p', 'i', 'c', 't', 'u', 'r', 'e'};
    CFDataRef sealed = r(activeSessionEncryptBytes(m_session, &kPlace, r(cfData(plain)), &status));
    ASSERT_EQ(status, 1);
    ByteVector sealedBytes = bytes(sealed);
    // Sealing adds a fixed 29 bytes, so the 7 bytes of "picture" become 36.
    EXPECT_EQ(sealedBytes.size(), 29 + plain.size());
    EXPECT_EQ(bytes(r(activeSessionDecryptBytes(m_session, &kPlace, sealed, &status))), plain);
    // One bit is flipped in each of the 36 bytes in turn, the added ones included, so no part of
    // the sealed form may go unchecked. Each change must give the same -19, whichever byte it
    // hits.
    for (std::size_t i = 0; i < sealedBytes.size(); ++i) {
        ByteVector altered = sealedBytes;
        altered[i] ^= 0x01;
        CFDataRef opened = activeSessionDecryptBytes(m_session, &kPlace, r(cfData(altered)), &status);
        EXPECT_EQ(opened, nullptr) << "byte " << i;
        EXPECT_EQ(status, -19);
        // Reached just when the check above has failed; the release keeps that failure from
        // causing a leak as well.
        if (opened)
            CFRelease(opened);
    }
}

// A value opens only in the table, column and row it was sealed for; a call
// without a whole place is refused before any work.
TEST_F(CoreSessionTest, sealedValuesOpenOnlyAtTheirPlace)
{
    Releaser r;
    int32_t status = 0;
    CFDataRef sealed = r(activeSessionEncryptString(m_session, &kPlace, r(cfString("kept here")), &status));
    ASSERT_EQ(status, 1);
    // Each entry differs from kPlace in a single field: the table, the column, or the last
    // character of the row, 5e1f against 5e1e. A field left out of the seal would let its entry
    // open.
    const ZemvoSealPlace elsewhere[] = {{"Zemvo_App", "userImageSec", "5e1f"},
                                        {"Zemvo_User", "uspsSec", "5e1f"},
                                        {"Zemvo_User", "userImageSec", "5e1e"}};
    for (const ZemvoSealPlace &place : elsewhere) {
        EXPECT_EQ(activeSessionDecryptString(m_session, &place, sealed, &status), nullptr) << place.table << place.column << place.row;
        EXPECT_EQ(status, -19);
    }
    // An empty row and a null column both count as missing. They give -2, so a caller can tell a
    // badly formed place from a value that belongs elsewhere, which gives -19.
    const ZemvoSealPlace partial[] = {{"Zemvo_User", "userImageSec", ""}, {"Zemvo_User", nullptr, "5e1f"}};
    for (const ZemvoSealPlace &place : partial) {
        EXPECT_EQ(activeSessionEncryptString(m_session, &place, r(cfString("x")), &status), nullptr);
        EXPECT_EQ(status, -2);
        EXPECT_EQ(activeSessionDecryptString(m_session, &place, sealed, &status), nullptr);
        EXPECT_EQ(status, -2);
    }
    EXPECT_EQ(activeSessionDecryptString(m_session, nullptr, sealed, &status), nullptr);
    EXPECT_EQ(status, -2);
}

TEST_F(CoreSessionTest, stringsAndNumbersSeal)
{
    Releaser r;
    int32_t status = 0;
    const ZemvoSealPlace timeout{"Zemvo_Account", "sessionTimeout", ZEMVO_SEAL_ACCOUNT_ROW};
    // The name has a character outside ASCII, three characters but four bytes in UTF-8, so a
    // conversion that mixed up the two lengths would show.
    CFDataRef sealed = r(activeSessionEncryptString(m_session, &timeout, r(cfString("Zoë")), &status));
    EXPECT_EQ(text(r(activeSessionDecryptString(m_session, &timeout, sealed, &status))), "Zoë");
    CFDataRef number = r(activeSessionEncryptNumber(m_session, &timeout, r(numberFromLong(-1000000)), &status));
    // The default of 3600 differs from the stored -1000000, so falling back to it by mistake could
    // not pass for a successful read.
    EXPECT_EQ(intFromNumber(r(activeSessionDecryptNumber(m_session, &timeout, number, r(numberFromLong(3600)), &status))),
              -1000000);
    EXPECT_EQ(status, 1);
    // Nothing stored yet: the default, without an error.
    EXPECT_EQ(intFromNumber(r(activeSessionDecryptNumber(m_session, &timeout, nullptr, r(numberFromLong(3600)), &status))),
              3600);
    EXPECT_EQ(status, 1);
    // A sealed string is not a number.
    EXPECT_EQ(intFromNumber(r(activeSessionDecryptNumber(m_session, &timeout, sealed, r(numberFromLong(86400)), &status))),
              86400);
    EXPECT_EQ(status, -19);
    // A number sealed for another column gives the default.
    const ZemvoSealPlace ttl{"Zemvo_Account", "defaultTTL", ZEMVO_SEAL_ACCOUNT_ROW};
    EXPECT_EQ(intFromNumber(r(activeSessionDecryptNumber(m_session, &ttl, number, r(numberFromLong(86400)), &status))),
              86400);
    EXPECT_EQ(status, -19);
    EXPECT_EQ(activeSessionEncryptBytes(m_session, &timeout, nullptr, &status), nullptr);
    EXPECT_EQ(status, -2);
}

TEST_F(CoreSessionTest, endedSessionRefusesEveryCall)
{
    int32_t status = 0;
    ZemvoSessionRef other = openWithStorageKeys(*s_account, &status);
    setActiveSession(other); // ends m_session
    EXPECT_EQ(getActiveSession(), other);
    Releaser r;
    EXPECT_EQ(activeSessionEncryptString(m_session, &kPlace, r(cfString("x")), &status), nullptr);
    EXPECT_EQ(status, -6);
    // This call serves as a check of liveness: it hands back the session itself while that is the
    // live one, and null once it has ended.
    EXPECT_EQ(activeSessionGetActiveContext(m_session, &status), nullptr);
    EXPECT_EQ(activeSessionGetActiveContext(other, &status), other);
    setActiveSession(nullptr);
    EXPECT_EQ(getActiveSession(), nullptr);
}

// Calls on other threads keep running while the session is ended.
TEST_F(CoreSessionTest, logoutWhileOtherThreadsSeal)
{
    std::vector<std::thread> workers;
    std::atomic<int> sealed{0};
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([this, &sealed] {
            for (int i = 0; i < 200; ++i) {
                CFDataRef in = cfData(std::string("frame"));
                int32_t status = 0;
                // The threads keep using the raw handle after the logout, so each call must either
                // finish its seal or return null; both are accepted.
                CFDataRef out = activeSessionEncryptBytes(m_session, &kPlace, in, &status);
                if (out) {
                    ++sealed;
                    CFRelease(out);
                }
                CFRelease(in);
            }
        });
    }
    // Nothing makes the logout wait for the workers, so it may fall before the first seal or after
    // the last. Any count from 0 to 4 × 200 = 800 is therefore valid.
    logoutActiveSession(m_session);
    for (auto &w : workers)
        w.join();
    EXPECT_LE(sealed.load(), 800);
}

TEST_F(CoreSessionTest, aliasesAreKeyedAndFoldCase)
{
    Releaser r;
    int32_t status = 0;
    std::string a = text(r(activeSessionGetSecureAlias(m_session, &status, r(cfString("Ann@Example.com")))));
    std::string b = text(r(activeSessionGetSecureAlias(m_session, &status, r(cfString("ann@example.com")))));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.size(), 64u);
    // The second account has the same password but another name and installation, so a differing
    // alias for the same address comes from the account's own keys.
    TestAccount other = makeAccount("bob", "uid-1001:machine-b", kPassword);
    ZemvoSessionRef otherSession = openWithStorageKeys(other, &status);
    std::string c = text(r(activeSessionGetSecureAlias(otherSession, &status, r(cfString("ann@example.com")))));
    EXPECT_NE(a, c) << "aliases of another installation must not match";
    logoutActiveSession(otherSession);
}

// Looked up again and again (every text sent looks up its recipient), by
// other spellings of the name and between other names, a record carries
// the user ID hash of its own lower-cased name.
TEST_F(CoreSessionTest, userRecordsCarryTheirNamesHashOnEveryLookUp)
{
    Releaser r;
    int32_t status = 0;
    // Creates a record, opens its sealed user ID hash at the record's own row and frees the record
    // again. A failed creation yields an empty string, which then fails the comparison instead of
    // dereferencing null.
    const auto sealedHash = [&](const char *name) {
        ZemvoUserStorage *record = activeSessionCreateUserWithUsername(m_session, r(cfString(name)), &status);
        if (!record)
            return std::string();
        // The row needs a named string because the place keeps just a pointer into it; a temporary
        // would be gone before the decryption.
        const std::string row = text(record->userIDHash);
        const ZemvoSealPlace idPlace{"Zemvo_User", "UserIDSec", row.c_str()};
        std::string hash = text(r(activeSessionDecryptString(m_session, &idPlace, record->secureUserID, &status)));
        ZemvoUserStorageFree(&record);
        return hash;
    };
    const std::string erin = expectedUserIdHash("erin@example.org"), fred = expectedUserIdHash("fred@example.org");
    // If the two hashes were equal, the loop below could not notice a record that carries the
    // other name's hash.
    ASSERT_NE(erin, fred);
    // The order matters: names repeat directly after another name and in other spellings, so a
    // hash remembered from the previous look-up would appear in the wrong record. The expected
    // value is picked by the first letter, folded to lower case.
    for (const char *name : {"erin@example.org", "fred@example.org", "Erin@Example.org", "erin@example.org",
                             "FRED@example.org", "erin@example.org"})
        EXPECT_EQ(sealedHash(name), std::tolower(name[0]) == 'e' ? erin : fred) << name;
}

TEST_F(CoreSessionTest, userRecordsDecodeToTheirUserId)
{
    Releaser r;
    int32_t status = 0;
    ZemvoUserStorage *record = activeSessionCreateUserWithUsername(m_session, r(cfString("carol")), &status);
    ASSERT_NE(record, nullptr);
    ZemvoUserInternal *plain = activeSessionDecodeUser(m_session, record, &status);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(text(plain->userID), "carol");
    // The free functions take the address of the pointer and set it to null, so plain can be
    // reused below.
    ZemvoUserInternalFree(&plain);
    EXPECT_EQ(plain, nullptr);
    // The server ID hash inside is the user ID hash of the name, sealed for
    // this record's row.
    const std::string row = text(record->userIDHash);
    const ZemvoSealPlace idPlace{"Zemvo_User", "UserIDSec", row.c_str()};
    CFStringRef hash = r(activeSessionDecryptString(m_session, &idPlace, record->secureUserID, &status));
    EXPECT_EQ(text(hash).size(), 64u);
    // Another user's sealed name in this record does not decode.
    ZemvoUserStorage *dave = activeSessionCreateUserWithUsername(m_session, r(cfString("dave")), &status);
    // Carol's row and user ID are combined with Dave's alias and name. Each piece is genuine, but
    // Dave's were sealed for his own row, so decoding under Carol's row gives -19.
    ZemvoUserStorage *swapped = activeSessionImportUserStorage(m_session, record->userIDHash, record->secureUserID,
                                                               dave->alias, dave->name, record->aliasHash, nullptr,
                                                               nullptr, nullptr, 2, nullptr, &status);
    EXPECT_EQ(activeSessionDecodeUser(m_session, swapped, &status), nullptr);
    EXPECT_EQ(status, -19);
    ZemvoUserStorageFree(&swapped);
    ZemvoUserStorageFree(&dave);
    // The counterpart of the swap: the same import with Carol's own pieces decodes, so the refusal
    // above came from Dave's values and not from importing as such. The 2 passed in comes back as
    // the verification status.
    ZemvoUserStorage *imported = activeSessionImportUserStorage(
        m_session, record->userIDHash, record->secureUserID, record->alias, record->name, record->aliasHash,
        nullptr, nullptr, nullptr, 2, nullptr, &status);
    EXPECT_EQ(imported->verificationStatus, 2);
    plain = activeSessionDecodeUser(m_session, imported, &status);
    EXPECT_EQ(text(plain->userID), "carol");
    ZemvoUserInternalFree(&plain);
    ZemvoUserStorageFree(&imported);
    ZemvoUserStorageFree(&record);
}

TEST_F(CoreSessionTest, selfUserCarriesTheRootKeyAndThisDevice)
{
    int32_t status = 0;
    ZemvoUserStorage *self = activeSessionGetSelfUser(m_session, &status);
    ASSERT_NE(self, nullptr);
    Releaser r;
    EXPECT_EQ(bytes(r(activeSessionGetUserSigningKey(m_session, self, &status))), s_account->rootPublicKey);
    ASSERT_EQ(CFArrayGetCount(self->apps), 1);
    // The array element is borrowed from self, so app and its strings are valid until self is
    // freed at the end of the test.
    auto *app = static_cast<const ZemvoAppStorage *>(CFArrayGetValueAtIndex(self->apps, 0));
    const std::string row = text(app->appIDHash);
    // An app record is sealed for the row named by its own app ID hash, just as a user record uses
    // its user ID hash.
    const ZemvoSealPlace idPlace{"Zemvo_App", "appIDSec", row.c_str()};
    EXPECT_EQ(text(r(activeSessionDecryptString(m_session, &idPlace, app->appIDSec, &status))), s_account->appIdHex);
    ZemvoUserStorageFree(&self);
}

TEST_F(CoreSessionTest, serverTextAndHashes)
{
    Releaser r;
    CFStringRef hash = r(getServerHash(r(cfString("pass word"))));
    EXPECT_EQ(text(hash).size(), 64u);
    EXPECT_EQ(text(hash), text(r(getServerHash(r(cfString("pass word"))))));
    EXPECT_NE(text(hash), text(r(getServerHash(r(cfString("pass words"))))));
    // The key is the 64 characters of the hex text themselves, not the 32 bytes they stand for.
    CFDataRef key = r(cfData(text(hash)));
    ByteVector plain{'k', 'e', 'y', 's'};
    CFDataRef encoded = r(encodeServerText(r(cfData(plain)), key));
    EXPECT_EQ(bytes(r(decodeServerText(encoded, key))), plain);
    EXPECT_EQ(decodeServerText(encoded, r(cfData(std::string("other")))), nullptr);
    ByteVector altered = bytes(encoded);
    // Changing the lowest bit of the last byte shows that the end of the encoded form is checked
    // as well.
    altered.back() ^= 1;
    EXPECT_EQ(decodeServerText(r(cfData(altered)), key), nullptr);
}

// Python's bcrypt is the independent side of the auth hash.
TEST_F(CoreSessionTest, authHashMatchesAnIndependentBcrypt)
{
    Releaser r;
    int32_t status = 0;
    // Cost 04 means 2^4 = 16 rounds, which keeps the test quick. The 22 salt characters hold 132
    // bits for a 128-bit salt, so the last one must end in four zero bits; u, number 48 in
    // bcrypt's alphabet, does.
    std::string ours = text(r(authHashCreate(r(cfString("secret")), r(cfString("$2y$04$abcdefghijklmnopqrstuu")), &status)));
    EXPECT_EQ(status, 1);
    // Inside the shell's double quotes a bare dollar sign would start a variable, so each one in
    // the salt is escaped; Python then receives the same salt as the call above.
    std::string cmd = std::string(std::getenv("ZEMVO_PYTHON3")) +
                      " -c \"import bcrypt,sys; sys.stdout.write(bcrypt.hashpw(b'secret', b'\\$2y\\$04\\$abcdefghijklmnopqrstuu').decode())\"";
    FILE *pipe = popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[128] = {};
    // The script writes no newline, so the text read can be compared exactly. The 60 characters of
    // a bcrypt hash fit easily into the 127 allowed here.
    size_t n = fread(line, 1, sizeof line - 1, pipe);
    ASSERT_EQ(pclose(pipe), 0);
    EXPECT_EQ(ours, std::string(line, n));
    EXPECT_EQ(authHashCreate(r(cfString("secret")), r(cfString("$1$md5")), &status), nullptr);
    EXPECT_EQ(status, -2);
}

TEST_F(CoreSessionTest, configurationFilesOpenWithTheirPassphrase)
{
    Releaser r;
    int32_t status = 0;
    CFDataRef file = r(zemvoProtectWithPassphrase(r(cfData(std::string("{\"server\":\"x\"}"))), r(cfString("boot")), 1, &status));
    EXPECT_EQ(text(r(zemvoCryptoDecryptConfiguration(r(cfString("boot")), file))), "{\"server\":\"x\"}");
    // The passphrase differs in one letter; the call has no status, so null is the whole answer.
    EXPECT_EQ(zemvoCryptoDecryptConfiguration(r(cfString("boat")), file), nullptr);
}

TEST_F(CoreSessionTest, serverSessionCodecNeedsAnEstablishedSession)
{
    Releaser r;
    CFDataRef out = nullptr;
    // The session is active but has had no handshake, so there are no channel keys to seal with;
    // the out parameter must stay null.
    EXPECT_EQ(zemvoContextEncServerSessionBytes(m_session, r(cfData(std::string("x"))), &out), 0);
    EXPECT_EQ(out, nullptr);
    int32_t status = 0;
    CFMutableArrayRef none = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    // An empty list is accepted as valid and removes whatever keys were set before. With no server
    // key to seal to, the handshake below then ends in -2.
    EXPECT_EQ(zemvoCryptoSetServerKeys(none), 1);
    CFRelease(none);
    EXPECT_EQ(activeSessionBeginServerHandshake(m_session, r(cfData(std::string("{}"))), &status), nullptr);
    EXPECT_EQ(status, -2);
}

}

namespace {

// One row of the table below: a call that checks its own result for null and returns its status,
// so that the loop can compare all the statuses in one place and name the call that failed.
struct CacheCall {
    const char *name;
    std::function<int32_t(ZemvoSessionRef)> run;
};

// The caches fail closed: without a registered device secret nothing is
// sealed or opened and no cache key is handed out, and a NULL secret is
// refused rather than taken as "clear".
TEST_F(CoreSessionTest, cachesNeedTheDeviceSecret)
{
    Releaser r;
    CFDataRef secret = r(cfData(ByteVector(32, 0x5a)));
    ASSERT_EQ(zemvoSetDeviceSecret(secret), 1);
    int32_t status = 0;
    // The cache is made while the secret is registered, so the calls that open it later have
    // genuine input and can fail for no reason but the missing secret.
    ZemvoPasswordCache *made = activeSessionCreateCachedKeys(m_session, &status);
    ASSERT_EQ(status, 1);
    CFStringRef id = r(cfString(s_account->deviceId));
    EXPECT_EQ(zemvoSetDeviceSecret(nullptr), ZEMVO_STATUS_VALIDATION);
    // One byte short of the 32 used above. Both refused values report a validation error, and
    // neither may replace or clear the registered secret.
    EXPECT_EQ(zemvoSetDeviceSecret(r(cfData(ByteVector(31, 1)))), ZEMVO_STATUS_VALIDATION);
    EXPECT_NE(r(activeSessionGetCachedKeysWithCache(nullptr, made->second, made->first, id, &status)), nullptr)
        << "a refused secret leaves the one in use";

    zemvoClearDeviceSecret();
    // The lambdas hold references to made, id and r, so they must run before made is freed at the
    // end of the test.
    CacheCall calls[] = {
        {"create key cache", [&](ZemvoSessionRef s) {
             int32_t st = 0;
             ZemvoPasswordCache *c = activeSessionCreateCachedKeys(s, &st);
             EXPECT_EQ(c, nullptr);
             freePasswordCache(&c);
             return st;
         }},
        {"create database-key cache", [&](ZemvoSessionRef s) {
             int32_t st = 0;
             ZemvoPasswordCache *c = activeSessionCreatePasswordCache(s, r(cfString(s_account->databaseKey)), &st);
             EXPECT_EQ(c, nullptr);
             freePasswordCache(&c);
             return st;
         }},
        {"open key cache", [&](ZemvoSessionRef) {
             int32_t st = 0;
             EXPECT_EQ(r(activeSessionGetCachedKeysWithCache(nullptr, made->second, made->first, id, &st)), nullptr);
             return st;
         }},
        {"open database-key cache", [&](ZemvoSessionRef) {
             int32_t st = 0;
             EXPECT_EQ(r(activeSessionGetPasswordWithCache(nullptr, made->second, made->first, id, &st)), nullptr);
             return st;
         }},
        {"cache key", [&](ZemvoSessionRef) {
             int32_t st = 0;
             EXPECT_EQ(r(zemvoDeviceCacheKey(id, &st)), nullptr);
             return st;
         }},
        {"cache key from the system salt", [&](ZemvoSessionRef) {
             int32_t st = 0;
             EXPECT_EQ(r(zemvoDeviceCacheKeyFromSystemSalt(r(cfData(ByteVector(32, 3))), &st)), nullptr);
             return st;
         }},
    };
    // A missing secret must give this status from each call, not the validation status, which
    // stands for a bad argument.
    for (const CacheCall &call : calls)
        EXPECT_EQ(call.run(m_session), ZEMVO_STATUS_UNKNOWN) << call.name;

    // Registering the same 32 bytes again opens the cache made earlier, so clearing the secret
    // does not spoil caches that already exist.
    ASSERT_EQ(zemvoSetDeviceSecret(secret), 1);
    EXPECT_NE(r(activeSessionGetCachedKeysWithCache(nullptr, made->second, made->first, id, &status)), nullptr);
    freePasswordCache(&made);
}

}  // namespace
