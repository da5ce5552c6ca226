// The test server's own checks, seen from outside over real TLS: sealed
// requests open only once, under their session, with the deployment's
// credential, and scripted answers do not skip the seal; a message post
// fills the mailboxes of the devices it names and the server knows, and a
// download hands a stored packet only to a device it was queued for.
#include "TaskServiceFixture.h"

#include "ZemvoAppContext.h"
#include "ZemvoGetQuickResponsesContext.h"
#include "ZemvoServerAPI.h"
#include "ZemvoValueBridge.h"

#include <zemvocore/ZemvoCore.h>
#include <zemvocore/ZemvoCoreMessages.h>

#include <QCryptographicHash>
#include <QJsonDocument>

#include <QEventLoop>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTimer>

using namespace nettest;

namespace {

// A quick-responses request sealed under the active session, built but not
// sent: its form parts, to post by hand.
class SealedPayload : public ZemvoGetQuickResponsesContext
{
public:
    SealedPayload() : ZemvoGetQuickResponsesContext(1) {}
    // Building only seals the request; refusals() then takes jsonSecure and jsonId from the object
    // and posts them itself, changed or unchanged.
    bool build() { return encryptRequestPayload(true); }
};

// The HTTP status and the raw body. The status stays 0 when no HTTP answer came at all (a failed
// handshake, a time-out), so a comparison with 200 or 401 fails instead of passing by accident.
struct Answer
{
    int status = 0;
    QByteArray body;
};

} // namespace

// Each test resets the shared server, builds a sealed request with the client's own code, spoils
// one thing in it as the row's "change" says, and sends it through post(). An empty "change"
// leaves the request as a client would send it, which is the control for the other rows.
class TestServerChecks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { m.stop(); }
    void refusals_data();
    void refusals();
    void messagePost_data();
    void messagePost();
    void messageDownload_data();
    void messageDownload();

private:
    // Posts the packet for the devices; the server's message id (empty when
    // refused).
    QString postPacket(const QByteArray &packet, const QJsonArray &devices);
    // An empty url means the quick-responses endpoint; a null blob means that the form has no blob
    // part at all.
    Answer post(const QByteArray &secure, const QByteArray &id, const QByteArray &credential,
                const QString &url = QString(), const QByteArray &blob = QByteArray());

    TaskServiceFixture m;
    QNetworkAccessManager m_nam;
};

// The other tests need the running fixture. When this one fails, QtTest runs none of them, and the
// message gives the fixture's reason.
void TestServerChecks::initTestCase()
{
    QString why;
    QVERIFY2(m.start(&why), qPrintable(why));
}

// Sends one multipart form as a client does and blocks in a local event loop until the answer is
// there. It judges nothing: refusals and failed connections come back as an Answer for the caller
// to compare.
Answer TestServerChecks::post(const QByteArray &secure, const QByteArray &id, const QByteArray &credential,
                              const QString &url, const QByteArray &blob)
{
    QNetworkRequest request(QUrl(url.isEmpty() ? ZemvoAppContext::getQuickResponsesURL() : url));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // This replaces the list of authorities instead of adding to it, so the connection succeeds
    // only when the server's certificate chains to the test authority.
    tls.setCaCertificates({m.server->caCertificate()});
    request.setSslConfiguration(tls);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Zemvo Desktop"));
    request.setRawHeader("Authorization", "Basic " + credential.toBase64());
    auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const auto &[name, value] : {std::pair{QByteArray("json_secure"), secure}, std::pair{QByteArray("json_id"), id},
                                      std::pair{QByteArray("blob"), blob}}) {
        // Null and empty differ here: a null blob leaves the part out, which the "no packet" row
        // relies on, while an empty one would be sent as an empty part. The other two parts are
        // sent in either case.
        if (name == "blob" && value.isNull())
            continue;
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader, "form-data; name=\"" + name + "\"");
        part.setBody(value);
        form->append(part);
    }
    QNetworkReply *reply = m_nam.post(request, form);
    // The upload reads from the form while it runs, so the form has to live as long as the reply.
    // As its child it is freed by the delete below.
    form->setParent(reply);
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The loop is the timer's context object, so a timer still pending when post() returns does
    // nothing. If it does fire, the reply is read unfinished, normally with status 0.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit); // bounded
    loop.exec();
    Answer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    delete reply;
    return answer;
}

void TestServerChecks::refusals_data()
{
    QTest::addColumn<QString>("change");    // what is done to a freshly sealed request
    QTest::addColumn<QJsonObject>("script"); // queued for the path first, if any
    QTest::addColumn<int>("status");
    // A sealed reply differs from run to run and cannot be compared, so a null body asks only for
    // its length. The bare statuses used here, such as "-2", have two bytes at most.
    QTest::addColumn<QByteArray>("body");   // null: a sealed reply (more than two bytes)

    const QJsonObject scripted{{"path", "/getQuickResponses.php"}, {"body", "scripted"}};
    QJsonObject unsealed = scripted;
    unsealed.insert("sealCheck", false);
    QTest::newRow("sealed request") << "" << QJsonObject() << 200 << QByteArray();
    // A broken seal is refused with HTTP 200 and a bare "-2" in the body; only the wrong
    // credential shows in the HTTP status, as 401.
    QTest::newRow("replayed") << "replay" << QJsonObject() << 200 << QByteArray("-2");
    QTest::newRow("tampered seal") << "tamper" << QJsonObject() << 200 << QByteArray("-2");
    QTest::newRow("another app's id") << "id" << QJsonObject() << 200 << QByteArray("-2");
    QTest::newRow("wrong credential") << "credential" << QJsonObject() << 401 << QByteArray("authorization required");
    // These three rows belong together: a queued script answers a good seal, does not answer a
    // broken one, and answers the same broken one once the script itself sets sealCheck to false.
    QTest::newRow("scripted, sealed") << "" << scripted << 200 << QByteArray("scripted");
    QTest::newRow("scripted, tampered") << "tamper" << scripted << 200 << QByteArray("-2");
    QTest::newRow("script that allows unsealed") << "tamper" << unsealed << 200 << QByteArray("scripted");
}

void TestServerChecks::refusals()
{
    QFETCH(QString, change);
    QFETCH(QJsonObject, script);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    // Rows share one server. Without the reset, a script queued by one row could still be waiting
    // when the next row posts to the same path.
    QVERIFY(m.server->reset());
    if (!script.isEmpty())
        QVERIFY(m.server->script(script));
    SealedPayload payload;
    QVERIFY(payload.build());
    QByteArray secure = payload.jsonSecure.toLatin1();
    QByteArray id = payload.jsonId.toLatin1();
    QByteArray credential = basicCredential;
    // The same bytes go out twice. The first post has to get a sealed reply, which proves that the
    // seal was good, so the "-2" for the second can only come from its reuse.
    if (change == "replay") {
        const Answer first = post(secure, id, credential);
        QCOMPARE(first.status, 200);
        QVERIFY(first.body.size() > 2);
    } else if (change == "tamper") {
        // One bit of the last byte is flipped in the decoded envelope (0x41 would become 0x40),
        // then it is encoded again. The length and the base64 stay valid, so only the check of the
        // seal can notice the change.
        QByteArray envelope = QByteArray::fromBase64(secure);
        envelope[envelope.size() - 1] = char(envelope.at(envelope.size() - 1) ^ 0x01);
        secure = envelope.toBase64();
    } else if (change == "id") {
        // The seal itself is left intact; only the id sent beside it no longer matches.
        id = "another-app";
    } else if (change == "credential") {
        credential = "veziz_json2:wrong";
    }
    const Answer answer = post(secure, id, credential);
    QCOMPARE(answer.status, status);
    if (body.isNull())
        QVERIFY2(answer.body.size() > 2, answer.body.constData());
    else
        QCOMPARE(answer.body, body);
}

void TestServerChecks::messagePost_data()
{
    QTest::addColumn<QString>("change"); // what is wrong with the upload, if anything
    // This status sits inside the sealed reply. The HTTP status is 200 in every row, refused
    // uploads included.
    QTest::addColumn<int>("status");     // the answer's API status

    QTest::newRow("stored for the named device") << "" << 0;
    QTest::newRow("hash of another packet") << "hash" << 2003;
    QTest::newRow("no packet") << "blob" << 2003;
    // Here the outbox is empty and only the made-up id in "recipients" is left. The first row
    // names that id too, next to the known device, and is still accepted.
    QTest::newRow("only devices the server does not know") << "device" << 2003;
    QTest::newRow("type that is not a number") << "type" << 2003;
}

// The sender's own device is the one device the server knows here; it gets
// the packet, the answer carries its id and time, and an acknowledgement
// empties the mailbox again.
void TestServerChecks::messagePost()
{
    QFETCH(QString, change);
    QFETCH(int, status);
    QVERIFY(m.server->reset());
    const QString self = m.session->appId();
    // Plain bytes instead of a real message: the server has to store and return them without
    // reading them. The row's name is part of them, so rows do not share a packet.
    const QByteArray packet = QByteArray("not opened by the server ") + change.toLatin1();
    ZemvoServerAPI api;
    QJsonObject upload = api.activeSessionIdentityJson();
    upload.insert("msgType", change == "type" ? "text" : "1000");
    upload.insert("ttl", 60);
    upload.insert("bor", 1.8446744073709552e+19);
    upload.insert("recipients", QJsonArray{"00ff00ff00ff00ff00ff00ff00ff00ff"});
    upload.insert("outbox", change == "device" ? QJsonArray() : QJsonArray{self});
    // The hash covers the packet's bytes as uploaded. In the "hash" row it is taken over other
    // bytes while the packet stays as it is; in the "blob" row the hash is right but the packet is
    // not sent.
    upload.insert("hash", QString::fromLatin1(QCryptographicHash::hash(change == "hash" ? "other" : packet,
                                                                       QCryptographicHash::Sha256).toHex()));
    upload.insert("vgroupid", "S0123");
    const QString secure = api.encryptServerSessionString(QString::fromUtf8(QJsonDocument(upload).toJson(QJsonDocument::Compact)));
    const Answer answer = post(secure.toLatin1(), self.toLatin1(), basicCredential,
                               ZemvoAppContext::postMessageURL(), change == "blob" ? QByteArray() : packet);
    QCOMPARE(answer.status, 200);
    // The body is base64 around a sealed JSON text. If it does not decrypt, the object is empty
    // and the status below reads as -1, which no row expects.
    const QJsonObject reply = QJsonDocument::fromJson(
        api.decryptServerSessionString(QByteArray::fromBase64(answer.body)).toUtf8()).object();
    QCOMPARE(reply.value("status").toInt(-1), status);
    // Looking into the mailbox shows what the server really did: a refused upload must leave
    // nothing behind, not just report an error.
    const QJsonArray waiting = m.server->mailbox(self).value("messages").toArray();
    if (status != 0) {
        QVERIFY(waiting.isEmpty());
        return;
    }
    QCOMPARE(waiting.size(), 1);
    const QJsonObject stored = waiting.first().toObject();
    QCOMPARE(stored.value("msgID").toString(), reply.value("msgID").toString());
    QVERIFY(reply.value("msgID").toString().startsWith('M'));
    QCOMPARE(stored.value("seconds").toDouble(), reply.value("seconds").toDouble());
    QCOMPARE(QByteArray::fromBase64(stored.value("packet").toString().toLatin1()), packet);
    QCOMPARE(stored.value("sender").toString(), m.session->userIdHash());
    QCOMPARE(stored.value("senderAppId").toString(), self);
    QCOMPARE(stored.value("vgroupid").toString(), QStringLiteral("S0123"));
    // With a list of ids, mailbox() acknowledges these messages, and its answer already shows the
    // mailbox after that: one acknowledged, none waiting.
    const QJsonObject after = m.server->mailbox(self, QJsonArray{stored.value("msgID")});
    QCOMPARE(after.value("acknowledged").toInt(), 1);
    QVERIFY(after.value("messages").toArray().isEmpty());
}

// A shorter upload than in messagePost(), naming only the given devices. QVERIFY cannot be used in
// a function that returns a value, so a refusal or an unreadable reply (status -1) comes back as
// an empty string, and the caller checks for that.
QString TestServerChecks::postPacket(const QByteArray &packet, const QJsonArray &devices)
{
    ZemvoServerAPI api;
    QJsonObject upload = api.activeSessionIdentityJson();
    upload.insert("msgType", "1000");
    upload.insert("ttl", 60);
    upload.insert("bor", 0);
    upload.insert("recipients", QJsonArray());
    upload.insert("outbox", devices);
    upload.insert("hash", QString::fromLatin1(QCryptographicHash::hash(packet, QCryptographicHash::Sha256).toHex()));
    const QString secure = api.encryptServerSessionString(QString::fromUtf8(QJsonDocument(upload).toJson(QJsonDocument::Compact)));
    const Answer answer = post(secure.toLatin1(), m.session->appId().toLatin1(), basicCredential,
                               ZemvoAppContext::postMessageURL(), packet);
    const QJsonObject reply = QJsonDocument::fromJson(
        api.decryptServerSessionString(QByteArray::fromBase64(answer.body)).toUtf8()).object();
    return reply.value("status").toInt(-1) == 0 ? reply.value("msgID").toString() : QString();
}

void TestServerChecks::messageDownload_data()
{
    QTest::addColumn<QString>("change"); // what differs from a download of one's own waiting message
    QTest::addColumn<QByteArray>("body"); // null: the packet as posted

    QTest::newRow("a message waiting for the device") << "" << QByteArray();
    QTest::newRow("still kept after the device acknowledged it") << "ack" << QByteArray();
    QTest::newRow("an id the server never gave") << "id" << QByteArray("16");
    // This row and the next mark the border: the asking device is named in neither post, yet it
    // gets a packet queued for a device of the same user and is refused one queued for a device of
    // somebody else.
    QTest::newRow("a message for the user's other device") << "other" << QByteArray();
    QTest::newRow("a message for another user's device") << "stranger" << QByteArray("16");
    // Differs from the "ack" row in that no mailbox holds the message any longer; its ttl of 60,
    // set in postPacket(), has not run out.
    QTest::newRow("kept while its time runs after every device acknowledged it") << "all" << QByteArray();
    QTest::newRow("the request text of another call") << "op" << QByteArray("16");
    QTest::newRow("scripted to fail") << "script" << QByteArray("5");
}

// The download request is the core library's own text; the answer is the
// packet's bytes as posted (not sealed again), or a bare status.
void TestServerChecks::messageDownload()
{
    QFETCH(QString, change);
    QFETCH(QByteArray, body);
    QVERIFY(m.server->reset());
    const QString self = m.session->appId();
    const QString other = QStringLiteral("0a0b0c0d0e0f00010203040506070809");
    const QString stranger = QStringLiteral("1a1b1c1d1e1f10111213141516171819");
    // Both devices must be declared before the post, because an upload that names only unknown
    // devices is refused. The first belongs to the signed-in user, the second to a made-up user
    // hash.
    QVERIFY(m.server->declareDevice(other, m.session->userIdHash()));
    QVERIFY(m.server->declareDevice(stranger, QString(64, QLatin1Char('e'))));
    const QByteArray packet = QByteArray("a packet only its users may fetch, ") + change.toLatin1();
    const QJsonArray to = change == "other" ? QJsonArray{other} : change == "stranger" ? QJsonArray{stranger}
                                                                                       : QJsonArray{self, other};
    const QString msgId = postPacket(packet, to);
    QVERIFY(!msgId.isEmpty());
    // In the "ack" row the other device still has the message waiting; in the "all" row the second
    // acknowledgement takes it from there as well.
    if (change == "ack" || change == "all")
        QCOMPARE(m.server->mailbox(self, QJsonArray{msgId}).value("acknowledged").toInt(), 1);
    if (change == "all")
        QCOMPARE(m.server->mailbox(other, QJsonArray{msgId}).value("acknowledged").toInt(), 1);
    if (change == "script")
        QVERIFY(m.server->script(QJsonObject{{"path", "/downloadMessage.php"}, {"apiStatus", 5}}));
    QString secure;
    // Sealed correctly and with a real message id, so the "op" value is the only thing left for
    // the server to refuse.
    if (change == "op") {
        ZemvoServerAPI api;
        secure = api.encryptServerSessionString(
            QString::fromUtf8(QJsonDocument(QJsonObject{{"op", "other"}, {"id", msgId}}).toJson(QJsonDocument::Compact)));
    } else {
        // The string is created here and has to be released here. That happens before the
        // QCOMPARE, which leaves the function when it fails and would skip the release.
        CFStringRef id = cfStringFromQString(change == "id" ? QStringLiteral("M00000000000000000000000000000000") : msgId);
        int32_t status = 0;
        secure = qStringFromCFString(activeSessionDownloadMsgString(getActiveSession(), id, &status), true);
        CFRelease(id);
        QCOMPARE(status, 1);
    }
    const Answer answer = post(secure.toLatin1(), self.toLatin1(), basicCredential, ZemvoAppContext::downloadMessageURL());
    QCOMPARE(answer.status, 200);
    // Refusals also arrive with HTTP 200, so only the body tells a packet from a bare status such
    // as "16".
    QCOMPARE(answer.body, body.isNull() ? packet : body);
}

// The network code needs an event loop but no display, so the tests run under a QCoreApplication.
QTEST_GUILESS_MAIN(TestServerChecks)
#include "tst_TestServerChecks.moc"
