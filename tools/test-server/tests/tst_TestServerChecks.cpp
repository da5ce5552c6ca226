// The test server's own checks, seen from outside over real TLS: sealed
// requests open only once, under their session, with the deployment's
// credential, and scripted answers do not skip the seal.
#include "TaskServiceFixture.h"

#include "ZemvoAppContext.h"
#include "ZemvoGetQuickResponsesContext.h"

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
    bool build() { return encryptRequestPayload(true); }
};

struct Answer
{
    int status = 0;
    QByteArray body;
};

} // namespace

class TestServerChecks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { m.stop(); }
    void refusals_data();
    void refusals();

private:
    Answer post(const QByteArray &secure, const QByteArray &id, const QByteArray &credential);
    TaskServiceFixture m;
    QNetworkAccessManager m_nam;
};

void TestServerChecks::initTestCase()
{
    QString why;
    QVERIFY2(m.start(&why), qPrintable(why));
}

Answer TestServerChecks::post(const QByteArray &secure, const QByteArray &id, const QByteArray &credential)
{
    QNetworkRequest request(QUrl(ZemvoAppContext::getQuickResponsesURL()));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates({m.server->caCertificate()});
    request.setSslConfiguration(tls);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Zemvo Desktop"));
    request.setRawHeader("Authorization", "Basic " + credential.toBase64());
    auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const auto &[name, value] : {std::pair{QByteArray("json_secure"), secure}, std::pair{QByteArray("json_id"), id}}) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader, "form-data; name=\"" + name + "\"");
        part.setBody(value);
        form->append(part);
    }
    QNetworkReply *reply = m_nam.post(request, form);
    form->setParent(reply);
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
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
    QTest::addColumn<QByteArray>("body");   // null: a sealed reply (more than two bytes)

    const QJsonObject scripted{{"path", "/getQuickResponses.php"}, {"body", "scripted"}};
    QJsonObject unsealed = scripted;
    unsealed.insert("sealCheck", false);
    QTest::newRow("sealed request") << "" << QJsonObject() << 200 << QByteArray();
    QTest::newRow("replayed") << "replay" << QJsonObject() << 200 << QByteArray("-2");
    QTest::newRow("tampered seal") << "tamper" << QJsonObject() << 200 << QByteArray("-2");
    QTest::newRow("another app's id") << "id" << QJsonObject() << 200 << QByteArray("-2");
    QTest::newRow("wrong credential") << "credential" << QJsonObject() << 401 << QByteArray("authorization required");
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
    QVERIFY(m.server->reset());
    if (!script.isEmpty())
        QVERIFY(m.server->script(script));
    SealedPayload payload;
    QVERIFY(payload.build());
    QByteArray secure = payload.jsonSecure.toLatin1();
    QByteArray id = payload.jsonId.toLatin1();
    QByteArray credential = basicCredential;
    if (change == "replay") {
        const Answer first = post(secure, id, credential);
        QCOMPARE(first.status, 200);
        QVERIFY(first.body.size() > 2);
    } else if (change == "tamper") {
        QByteArray envelope = QByteArray::fromBase64(secure);
        envelope[envelope.size() - 1] = char(envelope.at(envelope.size() - 1) ^ 0x01);
        secure = envelope.toBase64();
    } else if (change == "id") {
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

QTEST_GUILESS_MAIN(TestServerChecks)
#include "tst_TestServerChecks.moc"
