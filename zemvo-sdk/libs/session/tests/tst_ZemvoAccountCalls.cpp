// Account, device and key calls between a core session and the
// organisation's side: sealed request texts, the answers' readers, the
// account record's id slots and device order, and key generation.
#include "SessionTestAccount.h"
#include "ZemvoAccountCalls.h"
#include "ZemvoKeyPair.h"
#include "ZemvoSessionSeal.h"
#include "ZemvoValueBridge.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace ZemvoCore;
using IdEntry = ZemvoAccountInfo::IdEntry;
using DeviceEntry = ZemvoAccountInfo::DeviceEntry;

// The account is generated once and shared, while the peer and the core session are made anew for
// each case and each data row. Message counts therefore start over every time, which
// suspendDeviceWithoutAppId relies on. The peer plays the organisation: it opens what the session
// seals and seals the answers.
class tst_ZemvoAccountCalls : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void requestTexts_data();
    void requestTexts();
    void suspendDeviceWithoutAppId();
    void answers();
    void keyUploadResultOfEmptyResponse();
    void idSlots_data();
    void idSlots();
    void selfQueryResult();
    void generateEcKeys();
    void generateEcKeysRefusals();

private:
    QJsonObject openRequest(const QString &text) const;
    QByteArray sealAnswer(const QJsonObject &answer) const;

    SessionTest::Account m_account;
    SessionTest::ServerPeer *m_peer = nullptr;
};

void tst_ZemvoAccountCalls::initTestCase()
{
    m_account = SessionTest::generateAccount(QStringLiteral("calls@example.org"), QStringLiteral("machine-calls"));
}

// The order counts: the peer is installed before the session is opened, and the join comes last
// because it needs both of them.
void tst_ZemvoAccountCalls::init()
{
    m_peer = new SessionTest::ServerPeer;
    m_peer->install();
    int32_t status = 0;
    ZemvoSessionRef session = SessionTest::openCoreSession(m_account, &status);
    QCOMPARE(status, 1);
    setActiveSession(session);
    QVERIFY(SessionTest::joinServerSession(session, *m_peer));
}

// The session is dropped before the peer it joined is deleted.
void tst_ZemvoAccountCalls::cleanup()
{
    setActiveSession(nullptr);
    delete m_peer;
    m_peer = nullptr;
}

// Undoes the request's wrapping from the outside in: base64, then the seal, then JSON. Text that
// is not a JSON object ends up as an empty object, so comparing it with an expected request fails.
QJsonObject tst_ZemvoAccountCalls::openRequest(const QString &text) const
{
    return QJsonDocument::fromJson(m_peer->open(QByteArray::fromBase64(text.toLatin1()))).object();
}

// Seals afresh on each call, so two calls with equal content are two separate answers. A replay
// test must keep the returned bytes and pass them in twice.
QByteArray tst_ZemvoAccountCalls::sealAnswer(const QJsonObject &answer) const
{
    return m_peer->seal(QJsonDocument(answer).toJson(QJsonDocument::Compact)).toBase64();
}

// `call` is the case number in the switch of requestTexts(); a new row needs a case there, or it
// falls into the default one.
void tst_ZemvoAccountCalls::requestTexts_data()
{
    QTest::addColumn<int>("call");
    QTest::addColumn<QString>("expected");
    QTest::newRow("self query") << 0 << R"({"op":"selfQuery"})";
    QTest::newRow("id connect") << 1 << R"({"flag":1,"id":"+15551234","kind":2,"op":"idConnect"})";
    QTest::newRow("id connect verify") << 2 << R"({"code":"123456","id":"+15551234","op":"idConnectVerify"})";
    // The three bytes 00 01 02 travel as base64, which is AAEC.
    QTest::newRow("suspend account") << 3 << R"({"data":"AAEC","op":"suspendAccount","text":"leaving"})";
    QTest::newRow("suspend device") << 4 << R"({"app":"abcdef","op":"suspendDevice"})";
}

void tst_ZemvoAccountCalls::requestTexts()
{
    QFETCH(int, call);
    QFETCH(QString, expected);
    qint32 status = 0;
    QString text;
    switch (call) {
    case 0: text = ZemvoAccountCalls::selfQueryString(status); break;
    // The second argument arrives as "kind" and the third as "flag". The values 2 and 1 differ so
    // that a swap would show.
    case 1: text = ZemvoAccountCalls::idConnectString("+15551234", 2, 1, status); break;
    case 2: text = ZemvoAccountCalls::idConnectVerifyString("+15551234", "123456", status); break;
    // The length is given because the first byte is zero; without it the array would end there and
    // be empty.
    case 3: text = ZemvoAccountCalls::suspendAccountString("leaving", QByteArray("\x00\x01\x02", 3), status); break;
    default: text = ZemvoAccountCalls::suspendDeviceString(QStringLiteral("abcdef"), status); break;
    }
    QCOMPARE(status, 1);
    // Compares parsed objects, so the order of the keys and the spacing of the text do not matter.
    QCOMPARE(openRequest(text), QJsonDocument::fromJson(expected.toUtf8()).object());
}

void tst_ZemvoAccountCalls::suspendDeviceWithoutAppId()
{
    qint32 status = 0;
    // A missing id and an empty one both give a null text; the status tells them apart, -1 for the
    // first and -2 for the second.
    QVERIFY(ZemvoAccountCalls::suspendDeviceString(std::nullopt, status).isNull());
    QCOMPARE(status, -1);
    QVERIFY(ZemvoAccountCalls::suspendDeviceString(QString(), status).isNull());
    QCOMPARE(status, -2);
    // Neither reached the library: the next sealed text is the first.
    const QString text = ZemvoAccountCalls::selfQueryString(status);
    // These eight bytes count the sealed texts, highest byte first. Had a refused call sealed
    // something, the count would be past 1.
    QCOMPARE(QByteArray::fromBase64(text.toLatin1()).mid(19, 8), QByteArray("\0\0\0\0\0\0\0\1", 8));
}

void tst_ZemvoAccountCalls::answers()
{
    qint32 status = 0;
    // The answer's code 5 comes back twice, as the return value and in `status`. The answers with
    // 0 below leave 1 in `status`, so the two are not interchangeable.
    QCOMPARE(ZemvoAccountCalls::idConnectResult(sealAnswer({{"status", 5}}), status), 5);
    QCOMPARE(status, 5);
    QCOMPARE(ZemvoAccountCalls::suspendDeviceResult(sealAnswer({{"status", 0}}), status), 0);
    QCOMPARE(status, 1);
    QCOMPARE(ZemvoAccountCalls::keyUploadResult(sealAnswer({{"status", 0}}), status), 0);
    QCOMPARE(status, 1);
    // Replayed and altered answers are refused, not read.
    const QByteArray answer = sealAnswer({{"status", 0}});
    // The first reading succeeds and uses the answer up; the very same bytes are then refused with
    // -2 and status -19.
    QCOMPARE(ZemvoAccountCalls::keyUploadResult(answer, status), 0);
    QCOMPARE(ZemvoAccountCalls::keyUploadResult(answer, status), -2);
    QCOMPARE(status, -19);
    // Decoded first so that the change hits the last sealed byte and not a character of the base64
    // text.
    QByteArray altered = QByteArray::fromBase64(sealAnswer({{"status", 0}}));
    altered[altered.size() - 1] = char(altered.at(altered.size() - 1) ^ 1);
    QCOMPARE(ZemvoAccountCalls::suspendDeviceResult(altered.toBase64(), status), -2);
    QCOMPARE(status, -19);
}

void tst_ZemvoAccountCalls::keyUploadResultOfEmptyResponse()
{
    qint32 status = 0;
    // An empty response also returns -2, but its status is -1, unlike the -19 of an answer that
    // does not open.
    QCOMPARE(ZemvoAccountCalls::keyUploadResult(QByteArray(), status), -2);
    QCOMPARE(status, -1);
}

void tst_ZemvoAccountCalls::idSlots_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("expected"); // "" for an empty slot
    // Three slots and four ids: the last one finds no room and is dropped.
    QTest::newRow("four distinct") << QStringList{"a", "b", "c", "d"} << QStringList{"a", "b", "c"};
    // The second "a" goes into the slot of the first, so the third slot stays empty.
    QTest::newRow("repeat replaces") << QStringList{"a", "b", "a"} << QStringList{"a", "b", ""};
    // The repeated "b" goes back into its own slot, which leaves all three taken, and "d" is
    // dropped.
    QTest::newRow("repeat frees a slot") << QStringList{"a", "b", "c", "b", "d"} << QStringList{"a", "b", "c"};
}

void tst_ZemvoAccountCalls::idSlots()
{
    QFETCH(QStringList, texts);
    QFETCH(QStringList, expected);
    std::array<std::optional<IdEntry>, 3> idSlots;
    for (const QString &text : texts)
        ZemvoAccountCalls::placeId(idSlots, IdEntry{text, 1, false});
    QStringList actual;
    // An empty slot becomes a null QString, which compares equal to the "" in the expected list.
    for (const auto &slot : idSlots)
        actual << (slot ? slot->text : QString());
    QCOMPARE(actual, expected);
}

void tst_ZemvoAccountCalls::selfQueryResult()
{
    const QString self = m_account.appIdHex;
    auto device = [](const QString &app, const QString &name, qint64 last) {
        return QJsonObject{{"appId", app}, {"sortName", name}, {"deviceType", "desktop"}, {"deviceId", app + "-d"},
                           {"deviceFlag", true}, {"lastLogin", last}};
    };
    // The session's own device gets the oldest login, so it can come first in the list only by its
    // app id.
    QJsonObject first = device(self, "zed", 100);
    first.insert("flag", true);
    // Kind 1 ids fill kind1Ids in the order sent. The id of kind 7 goes to kind2Ids and is stored
    // there as kind 2.
    first.insert("ids", QJsonArray{QJsonObject{{"text", "+1555"}, {"kind", 1}, {"flag", true}},
                                   QJsonObject{{"text", "a@example.org"}, {"kind", 7}},
                                   QJsonObject{{"text", "+1666"}, {"kind", 1}}});
    const QJsonObject answer{{"status", 0},
                             {"entries", QJsonArray{first, device("b", "beta", 500), device("c", "alpha", 500),
                                                    device("d", "delta", 900)}}};
    ZemvoAccountInfo info;
    // Neither value is an expected result, so a call that failed to write them would be noticed.
    qint32 api = -9, status = -9;
    ZemvoAccountCalls::processSelfQueryResult(info, sealAnswer(answer), api, status);
    QCOMPARE(api, 0);
    QCOMPARE(status, 1);
    QVERIFY(info.verifiedFlag);
    QCOMPARE(info.kind1Ids[0]->text, QStringLiteral("+1555"));
    QVERIFY(info.kind1Ids[0]->flag);
    QCOMPARE(info.kind1Ids[1]->text, QStringLiteral("+1666"));
    QCOMPARE(info.kind2Ids[0]->text, QStringLiteral("a@example.org"));
    QCOMPARE(info.kind2Ids[0]->kind, 2);
    QStringList order;
    for (const DeviceEntry &d : info.devices)
        order << d.sortName;
    // The own device leads in spite of its login of 100, then the latest login comes first: 900
    // before 500. The two at 500 are ordered by name, so alpha precedes beta although the answer
    // lists beta first.
    QCOMPARE(order, (QStringList{"zed", "delta", "alpha", "beta"}));
    QCOMPARE(info.devices[1].lastLogin, 900);

    // A refusal changes nothing in the record.
    ZemvoAccountInfo untouched;
    // Sends the entry that was read without trouble above, so the status of 3 alone must keep it
    // out of the record.
    ZemvoAccountCalls::processSelfQueryResult(untouched, sealAnswer({{"status", 3}, {"entries", QJsonArray{first}}}),
                                              api, status);
    QCOMPARE(api, 3);
    QVERIFY(untouched.devices.isEmpty());
    QVERIFY(!untouched.kind1Ids[0]);
}

void tst_ZemvoAccountCalls::generateEcKeys()
{
    qint32 status = 0;
    std::unique_ptr<KeygenResult> result = ZemvoAccountCalls::generateEcKeys(5, true, 1800000000, status);
    QCOMPARE(status, 1);
    QVERIFY(result);
    QCOMPARE(int(result->keyPairs.size()), 5);
    QVERIFY(result->fallback);
    QCOMPARE(result->lastKeyId, result->keyPairs.back()->identifier);
    const QJsonObject upload = openRequest(result->uploadText);
    QCOMPARE(upload.value("op").toString(), QStringLiteral("keyUpload"));
    const QJsonArray keys = upload.value("keys").toArray();
    QCOMPARE(keys.size(), 5);
    for (int i = 0; i < 5; ++i) {
        const ZemvoKeyPair &pair = *result->keyPairs[size_t(i)];
        // Asking for a fallback marks just the first pair of the batch. Its `dnd` here and
        // "fallback" in the upload have to agree, or the two sides would treat different keys as
        // the fallback.
        QCOMPARE(pair.dnd, i == 0);
        QCOMPARE(pair.expireTime, 0);
        // Identifiers run without gaps, and the upload lists them in the same order, so index i
        // means the same pair on both sides.
        QCOMPARE(pair.identifier, result->keyPairs[0]->identifier + i);
        QCOMPARE(keys[i].toObject().value("id").toInt(), pair.identifier);
        QCOMPARE(keys[i].toObject().value("fallback").toBool(), i == 0);
        // The row holds its keys sealed for their identifier; the public one
        // opens to what was sent.
        const ZemvoSealSite site{QStringLiteral("Zemvo_KeyPair"), QStringLiteral("publicKey"),
                                 QString::number(pair.identifier)};
        const QByteArray pub = ZemvoSessionSeal::openBytes(site, pair.publicKey);
        QCOMPARE(pub, QByteArray::fromBase64(keys[i].toObject().value("pub").toString().toLatin1()));
        // Looks for the start of the public key inside the stored private value, which would show
        // up there if that value held the pair unsealed.
        QVERIFY(!pair.privateKey.contains(pub.left(16)));
    }
    // The next generation continues after the last identifier.
    std::unique_ptr<KeygenResult> next = ZemvoAccountCalls::generateEcKeys(1, false, 1800000000, status);
    QCOMPARE(next->keyPairs[0]->identifier, int(result->lastKeyId + 1));
    // Being first in a batch is not enough for `dnd`; the fallback argument has to be set as well.
    QVERIFY(!next->keyPairs[0]->dnd);
}

void tst_ZemvoAccountCalls::generateEcKeysRefusals()
{
    qint32 status = 0;
    QVERIFY(!ZemvoAccountCalls::generateEcKeys(0, false, 1800000000, status));
    QCOMPARE(status, -2);
    // A zero time is refused with the same status as a zero count.
    QVERIFY(!ZemvoAccountCalls::generateEcKeys(3, false, 0, status));
    QCOMPARE(status, -2);
    // The arguments after this are ones that are otherwise accepted, so -6 comes from the missing
    // session. cleanup() clears it once more, which changes nothing.
    setActiveSession(nullptr);
    QVERIFY(!ZemvoAccountCalls::generateEcKeys(3, false, 1800000000, status));
    QCOMPARE(status, -6);
    QVERIFY(ZemvoAccountCalls::selfQueryString(status).isEmpty());
    QCOMPARE(status, -6);
}

QTEST_GUILESS_MAIN(tst_ZemvoAccountCalls)
#include "tst_ZemvoAccountCalls.moc"
