// The server-session codec against the organisation's side of the same
// format: texts cross in both directions, and a replayed, reflected or
// altered envelope is refused on either side.
#include "SessionTestAccount.h"
#include "ZemvoControlCommands.h"
#include "ZemvoServerSessionCodec.h"

#include <QtTest>

// Sends texts through the codec and opens them with a server peer, and the other way round, then
// checks what either side refuses. init() gives every test a new core session joined to a new
// peer, and cleanup() takes both away and compares the live object count. The codec is given no
// session: it works on the one passed to setActiveSession(), so a test signs out by setting that
// to null. Requests leave the codec as base64 text, while answers go into it as raw envelope
// bytes. The last tests check the identity JSON and the control command names.
class tst_ZemvoServerSessionCodec : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void clientToServer_data();
    void clientToServer();
    void serverToClient();
    void clientRefusesReplayAndReflection();
    void serverRefusesReplay();
    void alteredEnvelopeIsRefused_data();
    void alteredEnvelopeIsRefused();
    void outOfOrderArrivalIsAccepted();
    void emptyInputAndNoSession();
    void apiResult_data();
    void apiResult();
    void identityJson();
    void commandNames_data();
    void commandNames();

private:
    SessionTest::Account m_account;
    SessionTest::ServerPeer *m_peer = nullptr;
    ZemvoSessionRef m_session = nullptr;
    long m_liveObjects = 0;
};

void tst_ZemvoServerSessionCodec::initTestCase()
{
    // The capitals in the name matter: identityJson() expects the hash of the lower-case form, so
    // a name already in lower case would not show whether it is folded.
    m_account = SessionTest::generateAccount(QStringLiteral("Codec.User@example.org"),
                                             QStringLiteral("machine-codec-1000"));
}

void tst_ZemvoServerSessionCodec::init()
{
    // Counted before the peer and the session exist, so that the comparison in cleanup() covers
    // everything a test creates.
    m_liveObjects = ZCFGetLiveObjectCount();
    m_peer = new SessionTest::ServerPeer;
    m_peer->install();
    int32_t status = 0;
    m_session = SessionTest::openCoreSession(m_account, &status);
    QCOMPARE(status, 1);
    // The codec finds its session here; without this call each codec operation would end with
    // NoSession.
    setActiveSession(m_session);
    QVERIFY(SessionTest::joinServerSession(m_session, *m_peer));
}

void tst_ZemvoServerSessionCodec::cleanup()
{
    // m_session is not released by hand, yet the object count must return to its old value, so
    // clearing the active session has to let go of it. A test that has already cleared it simply
    // does so twice.
    setActiveSession(nullptr);
    delete m_peer;
    m_peer = nullptr;
    // Fails when a test, or the code it ran, leaves an object behind or releases one too many.
    QCOMPARE(ZCFGetLiveObjectCount(), m_liveObjects);
}

void tst_ZemvoServerSessionCodec::cleanupTestCase()
{
    zemvoCryptoSetServerKeys(nullptr);
}

// The rows vary the length in characters and in UTF-8 bytes. The large one has 70000 characters,
// more than a 16-bit length can hold (65535).
void tst_ZemvoServerSessionCodec::clientToServer_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii") << QStringLiteral("{\"op\":\"search\",\"q\":\"alice\"}");
    QTest::newRow("non-ascii") << QStringLiteral("Grüße, 日本, \u00e9");
    QTest::newRow("one character") << QStringLiteral("x");
    QTest::newRow("large") << QString(70000, QLatin1Char('q'));
}

void tst_ZemvoServerSessionCodec::clientToServer()
{
    QFETCH(QString, text);
    ZemvoServerSessionCodec codec;
    const QString sealed = codec.encryptServerSessionString(text);
    QCOMPARE(codec.status(), int(ZemvoServerSessionCodec::Success));
    // A text as short as "x" could turn up in base64 by chance, so the search for plain text needs
    // at least eight characters.
    if (text.size() >= 8)
        QVERIFY(!sealed.contains(text.left(8)));
    // With this option a single character outside the base64 alphabet gives an empty array, so the
    // next check also proves that the text is strict base64 without line breaks.
    const QByteArray envelope = QByteArray::fromBase64(sealed.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    QVERIFY(!envelope.isEmpty());
    QCOMPARE(QString::fromUtf8(m_peer->open(envelope)), text);
}

void tst_ZemvoServerSessionCodec::serverToClient()
{
    ZemvoServerSessionCodec codec;
    const QString answer = QStringLiteral("{\"status\":0,\"results\":[\"bob\"]}");
    // The sealed bytes go in as they are; unlike a request, an answer is not base64 at this level.
    QCOMPARE(codec.decryptServerSessionString(m_peer->seal(answer.toUtf8())), answer);
    QCOMPARE(codec.status(), int(ZemvoServerSessionCodec::Success));
}

void tst_ZemvoServerSessionCodec::clientRefusesReplayAndReflection()
{
    ZemvoServerSessionCodec codec;
    const QByteArray envelope = m_peer->seal("first");
    QCOMPARE(codec.decryptServerSessionString(envelope), QStringLiteral("first"));
    // QCOMPARE treats a null and an empty QString as equal, so it is the status that tells a
    // refusal from an answer without text.
    QCOMPARE(codec.decryptServerSessionString(envelope), QString());
    QCOMPARE(codec.status(), int(ZemvoServerSessionCodec::LibraryFailed));

    // The client's own request sent back to it.
    const QByteArray own = QByteArray::fromBase64(codec.encryptServerSessionString(QStringLiteral("mine")).toLatin1());
    // The envelope belongs to the right session and has not been opened before; what makes it
    // wrong is its direction, client to server.
    QCOMPARE(codec.decryptServerSessionString(own), QString());
    QCOMPARE(codec.status(), int(ZemvoServerSessionCodec::LibraryFailed));
}

void tst_ZemvoServerSessionCodec::serverRefusesReplay()
{
    ZemvoServerSessionCodec codec;
    const QByteArray envelope =
        QByteArray::fromBase64(codec.encryptServerSessionString(QStringLiteral("pay once")).toLatin1());
    QCOMPARE(m_peer->open(envelope), QByteArray("pay once"));
    // The peer reports a refusal as an empty array. The bytes are the same as one line above, so
    // having been seen is the sole reason to refuse them.
    QCOMPARE(m_peer->open(envelope), QByteArray());
}

// Each row names the field its offset falls in, and the test flips one bit of that byte in both
// directions of traffic.
void tst_ZemvoServerSessionCodec::alteredEnvelopeIsRefused_data()
{
    // Offsets of the session envelope: header, session id, sequence, IV,
    // tag and cipher text.
    QTest::addColumn<int>("offset");
    QTest::newRow("version") << 0;
    QTest::newRow("kind") << 1;
    QTest::newRow("direction") << 2;
    QTest::newRow("session id") << 10;
    QTest::newRow("sequence") << 26;
    QTest::newRow("cipher id") << 27;
    QTest::newRow("iv") << 35;
    QTest::newRow("tag") << 50;
    QTest::newRow("cipher text") << 60;
    // The two envelopes differ in length, so -1 stands for the last byte and is turned into size -
    // 1 for each of them.
    QTest::newRow("last byte") << -1;
}

// Flips a bit, expects both sides to refuse, flips it back and expects both to accept. XOR with
// 0x01 undoes itself: 0x41 becomes 0x40 and then 0x41 again.
void tst_ZemvoServerSessionCodec::alteredEnvelopeIsRefused()
{
    QFETCH(int, offset);
    ZemvoServerSessionCodec codec;
    // The texts are long enough for the highest fixed offset, 60, to lie inside the envelope.
    QByteArray toClient = m_peer->seal("a server answer of some length");
    QByteArray toServer = QByteArray::fromBase64(
        codec.encryptServerSessionString(QStringLiteral("a client request of some length")).toLatin1());
    for (QByteArray *envelope : {&toClient, &toServer}) {
        const int at = offset < 0 ? envelope->size() - 1 : offset;
        (*envelope)[at] = char((*envelope)[at] ^ 0x01);
    }
    QCOMPARE(codec.decryptServerSessionString(toClient), QString());
    QCOMPARE(codec.status(), int(ZemvoServerSessionCodec::LibraryFailed));
    QCOMPARE(m_peer->open(toServer), QByteArray());
    // The originals still open: a refused envelope marks nothing as seen.
    for (QByteArray *envelope : {&toClient, &toServer}) {
        const int at = offset < 0 ? envelope->size() - 1 : offset;
        (*envelope)[at] = char((*envelope)[at] ^ 0x01);
    }
    // Were the sequence number noted before the tag is checked, these intact envelopes would now
    // be refused as replays.
    QCOMPARE(codec.decryptServerSessionString(toClient), QStringLiteral("a server answer of some length"));
    QCOMPARE(m_peer->open(toServer), QByteArray("a client request of some length"));
}

void tst_ZemvoServerSessionCodec::outOfOrderArrivalIsAccepted()
{
    // Requests leave on several threads, so the server may see them in any
    // order; each still opens exactly once.
    ZemvoServerSessionCodec codec;
    // All five are sealed before the first is opened, so the order of sealing and the order of
    // arrival are independent.
    QList<QByteArray> envelopes;
    for (int i = 0; i < 5; ++i)
        envelopes << QByteArray::fromBase64(codec.encryptServerSessionString(QString::number(i)).toLatin1());
    // After 3 has arrived, 0 is older but new to the server, and so are 1 and 2 after 4. A rule
    // that accepts just rising sequence numbers would fail here.
    for (int i : {3, 0, 4, 1, 2})
        QCOMPARE(m_peer->open(envelopes[i]), QByteArray::number(i));
    for (const QByteArray &envelope : envelopes)
        QCOMPARE(m_peer->open(envelope), QByteArray());
}

void tst_ZemvoServerSessionCodec::emptyInputAndNoSession()
{
    ZemvoServerSessionCodec codec;
    QCOMPARE(codec.encryptServerSessionString(QString()), QString());
    QCOMPARE(codec.status(), int(ZemvoServerSessionCodec::EmptyInput));
    QCOMPARE(codec.decryptServerSessionString(QByteArray()), QString());
    QCOMPARE(codec.status(), int(ZemvoServerSessionCodec::EmptyInput));

    // Sealed while the session is still active, so that the missing session is the one reason why
    // it does not open below.
    const QByteArray pending = m_peer->seal("late answer");
    setActiveSession(nullptr);
    QCOMPARE(codec.encryptServerSessionString(QStringLiteral("text")), QString());
    QCOMPARE(codec.status(), int(ZemvoServerSessionCodec::NoSession));
    QCOMPARE(codec.decryptServerSessionString(pending), QString());
    QCOMPARE(codec.status(), int(ZemvoServerSessionCodec::NoSession));
    // Without a session the object is empty, not partly filled.
    QVERIFY(ZemvoServerSessionCodec::activeSessionIdentityJson(true).isEmpty());
}

// The status is written as a number to pin the values of the enum: 2 is EmptyInput and 3 is
// NoSession. apiResult() folds both into -2 and leaves success at 0.
void tst_ZemvoServerSessionCodec::apiResult_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("api");
    QTest::newRow("success") << QStringLiteral("t") << true << 0 << 0;
    QTest::newRow("empty") << QString() << true << 2 << -2;
    QTest::newRow("no session") << QStringLiteral("t") << false << 3 << -2;
}

void tst_ZemvoServerSessionCodec::apiResult()
{
    QFETCH(QString, text);
    QFETCH(bool, signedIn);
    QFETCH(int, status);
    QFETCH(int, api);
    if (!signedIn)
        setActiveSession(nullptr);
    ZemvoServerSessionCodec codec;
    // The returned text is ignored; the call is there to set the status that apiResult() is
    // derived from.
    codec.encryptServerSessionString(text);
    QCOMPARE(codec.status(), status);
    QCOMPARE(codec.apiResult(), api);
}

void tst_ZemvoServerSessionCodec::identityJson()
{
    // The hash runs over the lower-case name written 11759 times in a row: 22 bytes here, so
    // 258698 bytes of input and 64 hex digits of output.
    const QByteArray idHash = QCryptographicHash::hash(
        m_account.userName.toLower().toUtf8().repeated(11759), QCryptographicHash::Sha256).toHex();
    const QJsonObject server = ZemvoServerSessionCodec::activeSessionIdentityJson(true);
    const QJsonObject local = ZemvoServerSessionCodec::activeSessionIdentityJson(false);
    // keys() comes back sorted, so the expected list must be too. It also shows that there is no
    // "ctr" entry until a correlation ID is set.
    QCOMPARE(server.keys(), (QStringList{"appID", "srvCommID", "zemvoHash"}));
    QCOMPARE(server.value("zemvoHash").toString(), QString::fromLatin1(idHash));
    QCOMPARE(server.value("appID").toString(), m_account.appIdHex);
    QCOMPARE(server.value("srvCommID").toString().size(), 64);
    // The local form carries the same three values under other key names.
    QCOMPARE(local.value("uname"), server.value("zemvoHash"));
    QCOMPARE(local.value("appid"), server.value("appID"));
    QCOMPARE(local.value("devid"), server.value("srvCommID"));
    QCOMPARE(ZemvoServerSessionCodec::appIdFromSession(), m_account.appIdHex);

    CFStringRef ctr = CFStringCreateWithCString(nullptr, "424242", kCFStringEncodingUTF8);
    int32_t status = 0;
    zemvoContextSetCorrelationID(activeSessionGetActiveContext(m_session, &status), ctr);
    // Released before the value is read, so the context has to hold a reference or a copy of its
    // own.
    CFRelease(ctr);
    QCOMPARE(ZemvoServerSessionCodec::activeSessionIdentityJson(true).value("ctr").toString(),
             QStringLiteral("424242"));
    QCOMPARE(ZemvoServerSessionCodec::activeSessionIdentityJson(false).value("ctr").toString(),
             QStringLiteral("424242"));
}

// The message type cannot be computed from the code: 6 goes with 4005, 7 with 4011 and 8 with
// 4006. Row 5 has a code for its text but no name and no type, which the type 0 marks.
void tst_ZemvoServerSessionCodec::commandNames_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::newRow("1") << 1 << "create room" << 4001 << "create room";
    QTest::newRow("2") << 2 << "edit room members" << 4002 << "edit room members";
    QTest::newRow("3") << 3 << "leave room" << 4003 << "leave room";
    QTest::newRow("4") << 4 << "edit room settings" << 4004 << "edit room settings";
    QTest::newRow("5") << 5 << "getcontext" << 0 << "UNKNOWN CONTROL MESSAGE";
    QTest::newRow("6") << 6 << "delete room" << 4005 << "delete room";
    QTest::newRow("7") << 7 << "recall/delete message" << 4011 << "recall/delete message";
    QTest::newRow("8") << 8 << "recovery request" << 4006 << "recovery request";
    QTest::newRow("9") << 9 << "recovery response" << 4007 << "recovery response";
    QTest::newRow("10") << 10 << "history request" << 4008 << "history request";
    QTest::newRow("11") << 11 << "history response" << 4009 << "history response";
    QTest::newRow("12") << 12 << "message attibutes" << 4012 << "message attibutes";
    QTest::newRow("13") << 13 << "sync msgs attributes request" << 4013 << "sync msgs attributes request";
    QTest::newRow("14") << 14 << "modify private property" << 4014 << "modify private property";
}

void tst_ZemvoServerSessionCodec::commandNames()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QFETCH(int, type);
    QFETCH(QString, name);
    QCOMPARE(ZemvoControlCommands::controlCommandCode(text), code);
    QCOMPARE(ZemvoControlCommands::controlCommandName(code), name);
    if (type != 0)
        QCOMPARE(ZemvoControlCommands::controlMessageTypeName(type), text);
    // Unknown inputs, once.
    QCOMPARE(ZemvoControlCommands::controlCommandCode(QString()), 0);
    // The lookup is case-sensitive: "create room" is code 1, the capitalised form is 0.
    QCOMPARE(ZemvoControlCommands::controlCommandCode(QStringLiteral("Create Room")), 0);
    QCOMPARE(ZemvoControlCommands::controlCommandName(0), QStringLiteral("UNKNOWN CONTROL MESSAGE"));
    // One past the last code, 14.
    QCOMPARE(ZemvoControlCommands::controlCommandName(15), QStringLiteral("UNKNOWN CONTROL MESSAGE"));
    // 4010 is the gap between the history response (4009) and the recall (4011).
    QCOMPARE(ZemvoControlCommands::controlMessageTypeName(4010), QStringLiteral("UNKNOWN CONTROL MESSAGE"));
    QCOMPARE(ZemvoControlCommands::controlMessageTypeName(0), QStringLiteral("UNKNOWN CONTROL MESSAGE"));
}

QTEST_GUILESS_MAIN(tst_ZemvoServerSessionCodec)
#include "tst_ZemvoServerSessionCodec.moc"
