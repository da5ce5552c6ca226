// Registration-mode payloads of a request context against the server role:
// the payload the server opens, the reply the context reads, replies it
// must refuse, and bare status replies. Every test leaves as many live CF
// objects as it found.
#include "ZemvoRequestContext.h"

#include <zemvocore/ZemvoCore.h>
#include <zemvocore/ZemvoServerRole.h>

#include <QJsonDocument>
#include <QTest>

#include <ctime>

namespace {

// The smallest context that can seal a payload and read a reply. The tests call
// encryptRequestPayload and processJsonResponse themselves and carry the bytes between the two, so
// no HTTP request is made and makeRequest can return null.
class RegistrationContext : public ZemvoRequestContext
{
    Q_OBJECT
public:
    RegistrationContext() : ZemvoRequestContext(ZemvoRequestType::RegisterCheckGetSalt, 1) {}
    ZemvoHttpRequest *makeRequest() override { return nullptr; }
    void processResponse() override {}
    bool fillRequestJson(QJsonObject &json) override
    {
        // Two fixed members keep the request predictable. QJsonObject writes its keys in sorted
        // order, so op comes before user and the test can compare the whole text.
        json.insert(QStringLiteral("op"), QStringLiteral("registerSalt"));
        json.insert(QStringLiteral("user"), QStringLiteral("ab12"));
        return true;
    }
    bool processResponseJson(QJsonObject &json) override
    {
        answer = json;
        return true;
    }
    // Filled only when a reply was accepted and handed on, so an empty object after a refusal
    // shows that none of the reply's content got through.
    QJsonObject answer;
};

// The caller owns the returned string and must release it; cleanup compares the live object count
// and would notice a leftover.
CFStringRef cfText(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8 *>(utf8.constData()), utf8.size(),
                                   kCFStringEncodingUTF8, false);
}

// Takes over the caller's reference: the bytes are copied out and the object is released. The
// argument must not be used afterwards, which lets a freshly created CFData be passed in directly.
QByteArray bytesOf(CFDataRef data)
{
    QByteArray out(reinterpret_cast<const char *>(CFDataGetBytePtr(data)), int(CFDataGetLength(data)));
    CFRelease(data);
    return out;
}

}

class TestZemvoRegistrationPayload : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void serverOpensPayloadAndContextReadsReply();
    void refusedReplies_data();
    void refusedReplies();
    void nothingSealedWithoutServerKey();
    void bareStatus_data();
    void bareStatus();

private:
    void setServerKey(ZemvoServerKey *key);
    // The server role's side: opens the context's payload and seals `json`
    // as the reply; the request JSON it read goes to `request`.
    QByteArray answer(const RegistrationContext &context, const QByteArray &json, QByteArray *request = nullptr);

    ZemvoServerKey *m_key = nullptr;
    // Remembers the payloads opened during one test, across calls of answer. This is what makes
    // the second opening of the same payload fail; init makes a new one for each test and row.
    ZemvoServerNonces *m_nonces = nullptr;
    long m_liveBefore = 0;
};

void TestZemvoRegistrationPayload::setServerKey(ZemvoServerKey *key)
{
    // A null key installs an empty list, which is how a client without any server key is set up.
    // The array retains the key through its callbacks, so the local reference can be released at
    // the end.
    CFStringRef pub = key ? zemvoServerKeyPublic(key) : nullptr;
    CFArrayRef keys = CFArrayCreate(nullptr, reinterpret_cast<const void **>(&pub), pub ? 1 : 0,
                                    &kCFTypeArrayCallBacks);
    QCOMPARE(zemvoCryptoSetServerKeys(keys), 1);
    CFRelease(keys);
    if (pub)
        CFRelease(pub);
}

void TestZemvoRegistrationPayload::init()
{
    // Counted before the key and the nonces are made, so the count in cleanup is equal only if
    // they and everything the test created are gone.
    m_liveBefore = ZCFGetLiveObjectCount();
    m_key = zemvoServerKeyCreate();
    m_nonces = zemvoServerNoncesCreate();
    setServerKey(m_key);
}

void TestZemvoRegistrationPayload::cleanup()
{
    // The client's key list is emptied first, because the array installed in init still holds a
    // public key that would otherwise be counted as live.
    setServerKey(nullptr);
    zemvoServerNoncesFree(&m_nonces);
    zemvoServerKeyFree(&m_key);
    QCOMPARE(ZCFGetLiveObjectCount(), m_liveBefore);
}

QByteArray TestZemvoRegistrationPayload::answer(const RegistrationContext &context, const QByteArray &json,
                                                QByteArray *request)
{
    CFStringRef payload = cfText(context.jsonSecure), id = cfText(context.jsonId);
    CFDataRef opened = nullptr;
    int32_t status = 0;
    ZemvoServerHandshake *handshake =
        zemvoServerOpenRegistration(m_key, payload, id, std::time(nullptr), m_nonces, &opened, &status);
    CFRelease(payload);
    CFRelease(id);
    // No handshake means that the server refused the payload. The empty result is what the replay
    // row looks for.
    if (!handshake)
        return QByteArray();
    // The opened request belongs to this function, so it is released on both branches: inside
    // bytesOf when the caller wants it, directly when not.
    if (request)
        *request = bytesOf(opened);
    else
        CFRelease(opened);
    CFDataRef plain = CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(json.constData()), json.size());
    // The reply is sealed with the handshake of this very payload, which ties it to the context
    // that sent the payload. The handshake must therefore live until the reply is made.
    const QByteArray reply = bytesOf(zemvoServerSealReply(handshake, plain));
    CFRelease(plain);
    zemvoServerHandshakeFree(&handshake);
    return reply;
}

void TestZemvoRegistrationPayload::serverOpensPayloadAndContextReadsReply()
{
    RegistrationContext context;
    QVERIFY(context.encryptRequestPayload(false));
    // No identity fields: nobody is signed in yet.
    QCOMPARE(context.requestJson, QStringLiteral("{\"op\":\"registerSalt\",\"user\":\"ab12\"}"));
    QVERIFY(!context.responseKey.isEmpty());
    // The operation name is in requestJson but must not be readable in what is sent.
    QVERIFY(!context.jsonSecure.contains(QStringLiteral("registerSalt")));
    QByteArray request;
    context.data = answer(context, "{\"status\":0,\"exists\":true}", &request);
    QCOMPARE(QString::fromUtf8(request), context.requestJson);
    QVERIFY(context.processJsonResponse());
    QCOMPARE(context.answer.value(QStringLiteral("exists")).toBool(), true);
    QCOMPARE(context.apiStatus, 0);
}

void TestZemvoRegistrationPayload::refusedReplies_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("tampered") << "tampered";
    QTest::newRow("another context's reply") << "foreign";
    QTest::newRow("plain JSON") << "plain";
    QTest::newRow("replayed payload") << "replayed";
}

void TestZemvoRegistrationPayload::refusedReplies()
{
    QFETCH(QString, kind);
    RegistrationContext context, other;
    QVERIFY(context.encryptRequestPayload(false) && other.encryptRequestPayload(false));
    // In the "foreign" row the reply is genuine and intact but was made for the other context's
    // payload, so only the binding to the request can reject it.
    QByteArray reply = answer(kind == "foreign" ? other : context, "{\"status\":0}");
    QVERIFY(!reply.isEmpty());
    // Flips a single bit in the last byte and leaves the length as it was, so only an integrity
    // check can tell.
    if (kind == "tampered")
        reply[reply.size() - 1] = char(reply.at(reply.size() - 1) ^ 0x10);
    else if (kind == "plain")
        reply = "{\"status\":0}";
    else if (kind == "replayed") {
        QVERIFY(answer(context, "{\"status\":0}").isEmpty());  // the server refuses a payload it has seen
        reply.clear();
    }
    context.data = reply;
    // The four kinds fail alike, with status 9 and no content, although the replay row hands over
    // an empty reply and the others hand over bytes.
    QVERIFY(!context.processJsonResponse());
    QCOMPARE(context.apiStatus, 9);
    QVERIFY(context.answer.isEmpty());
}

void TestZemvoRegistrationPayload::nothingSealedWithoutServerKey()
{
    setServerKey(nullptr);
    RegistrationContext context;
    // Without a server key the context refuses instead of falling back to an unsealed request, and
    // it leaves neither a payload nor a response key behind.
    QVERIFY(!context.encryptRequestPayload(false));
    QVERIFY(context.jsonSecure.isEmpty() && context.responseKey.isEmpty());
}

void TestZemvoRegistrationPayload::bareStatus_data()
{
    // A bare reply is a number as text. A sign and a trailing newline are accepted, so "9\n" gives
    // 9 and "-1" stays -1; whatever is not a number, the empty reply included, gives -2.
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("status");
    QTest::newRow("zero") << QByteArray("0") << 0;
    QTest::newRow("two digits") << QByteArray("42") << 42;
    QTest::newRow("negative") << QByteArray("-1") << -1;
    QTest::newRow("with newline") << QByteArray("9\n") << 9;
    QTest::newRow("empty") << QByteArray() << -2;
    QTest::newRow("letters") << QByteArray("ok") << -2;
    QTest::newRow("not UTF-8") << QByteArray("\xff\xfe") << -2;
}

void TestZemvoRegistrationPayload::bareStatus()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, status);
    QCOMPARE(ZemvoServerAPI::statusFromBareReply(reply), status);
}

QTEST_GUILESS_MAIN(TestZemvoRegistrationPayload)
#include "tst_ZemvoRegistrationPayload.moc"
