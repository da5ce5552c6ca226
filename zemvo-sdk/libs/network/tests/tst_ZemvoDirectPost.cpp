// The posts of the send and download workers' poster, written whole by the
// access manager's direct pool over real TLS to the local test server with
// its authority pinned: kept-alive connections and the pin check at both
// ends, answers and failures as Qt's own stack reports them, a connection
// the server dropped, a cancel, and a real proxy in between.
#include "AuthenticatingProxy.h"
#include "NetworkTestServer.h"
#include "PinnedEnvironment.h"

#include "EnvironmentMgr.h"
#include "ZemvoAppContext.h"
#include "ZemvoDirectPool.h"
#include "ZemvoDirectReply.h"
#include "ZemvoHttpRequest.h"
#include "ZemvoNAM.h"
#include "ZemvoNetworkRequest.h"
#include "ZemvoPinnedPoster.h"
#include "ZemvoProcessValues.h"
#include "ZemvoProxyCredentials.h"
#include "ZemvoRequestContext.h"
#include "ZemvoTaskScheduling.h"

#include <QNetworkProxy>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace nettest;

namespace {

class PostContext : public ZemvoRequestContext
{
public:
    PostContext()
        : ZemvoRequestContext(ZemvoRequestType::None, 1)
    {
    }
    ZemvoHttpRequest *makeRequest() override { return nullptr; }
    void processResponse() override {}
};

struct Answer {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QString reason;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> fields;
    QUrl redirect;
    bool encrypted = false; // the reply saw a new connection's encrypted signal
    bool refused = false;   // the pin check refused it
};

} // namespace

class TestZemvoDirectPost : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void postsRideOneConnectionAndKeepThePinCheck();
    void answersAsQtReportsThem_data();
    void answersAsQtReportsThem();
    void droppedPostIsNeverSentAgain();
    void droppedPostAmongIdleConnectionsLeavesThemServing();
    void cancelledPostLeavesTheNextOneAlone();
    void burstWaitsForConnectionsInOrder();
    void refusedChainSendsNothing();
    void earlyConnectionIsJudgedByItsFirstPost();
    void throughAnAuthenticatingProxy();

private:
    Answer post(ZemvoNAM *manager, const QString &path = QStringLiteral("/postMessage.php"));
    QNetworkReply *send(ZemvoNAM *manager, const QString &path);
    ZemvoNAM *directManager();
    bool script(const QJsonObject &entry);

    std::unique_ptr<NetworkTestServer> m_server;
    std::unique_ptr<EnvironmentMgr> m_environment;
    QObject m_owner;
    std::unique_ptr<ZemvoPinnedPoster> m_poster;
    PostContext m_context;
};

void TestZemvoDirectPost::initTestCase()
{
    ZemvoProcessValues::instance().requestCredential = basicCredential;
    m_server = std::make_unique<NetworkTestServer>(defaultAccounts());
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->error()));
    m_environment = pinnedEnvironment(*m_server);
    ZemvoAppContext::setBaseURL(m_server->baseUrl());
}

void TestZemvoDirectPost::cleanupTestCase()
{
    m_poster.reset();
    m_environment.reset();
    m_server.reset();
}

void TestZemvoDirectPost::init()
{
    QVERIFY(m_server->reset());
    m_poster = std::make_unique<ZemvoPinnedPoster>(&m_owner, QStringLiteral("TEST"));
    m_poster->resetNetwork(QUrl(m_server->baseUrl() + QStringLiteral("/postMessage.php")));
}

ZemvoNAM *TestZemvoDirectPost::directManager()
{
    return m_poster->accessManager();
}

bool TestZemvoDirectPost::script(const QJsonObject &entry)
{
    return m_server->script(entry);
}

// One form as a worker posts it, through the poster when the manager is
// the poster's, else straight through the manager with the same template;
// judged at finish as the workers judge it.
Answer TestZemvoDirectPost::post(ZemvoNAM *manager, const QString &path)
{
    QNetworkReply *reply = send(manager, path);
    Answer answer;
    connect(reply, &QNetworkReply::encrypted, reply, [&answer]() { answer.encrypted = true; });
    QSignalSpy finished(manager, &QNetworkAccessManager::finished);
    if (!finished.wait(10000))
        return Answer{QNetworkReply::UnknownNetworkError, -1, {}, {}, {}, {}, false, false};
    answer.error = reply->error();
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    answer.body = reply->readAll();
    answer.fields = reply->rawHeaderPairs();
    answer.redirect = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    answer.refused = ZemvoPinnedPoster::refusedAtFinish(&m_context, reply, QString());
    reply->deleteLater();
    return answer;
}

QNetworkReply *TestZemvoDirectPost::send(ZemvoNAM *manager, const QString &path)
{
    auto *body = new ZemvoHttpRequest;
    body->url = QUrl(m_server->baseUrl() + path);
    body->addFormBinaryPart(QStringLiteral("json_secure"), QByteArray(900, 'A'));
    body->addFormBinaryPart(QStringLiteral("json_id"), QByteArray(40, 'a'));
    QNetworkReply *reply = nullptr;
    if (manager == m_poster->accessManager()) {
        reply = m_poster->post(&m_context, body);
    } else {
        ZemvoNetworkRequest request(true);
        m_environment->applyCertificatePinning(request, false);
        request.setUrl(body->url);
        reply = manager->post(request, body);
        ZemvoPinnedPoster::armPinCheck(&m_context, reply, QString());
    }
    body->setParent(reply);
    return reply;
}

// Each form rides the connection the first opened: one encrypted signal,
// and every answer is checked against the pins when it finishes.
void TestZemvoDirectPost::postsRideOneConnectionAndKeepThePinCheck()
{
    for (int i = 0; i < 4; ++i) {
        const Answer answer = post(directManager());
        QCOMPARE(answer.error, QNetworkReply::NoError);
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.body, QByteArray("-2")); // not sealed to a session: refused after reading it
        QCOMPARE(answer.encrypted, i == 0);
        QVERIFY(!answer.refused);
    }
    QCOMPARE(m_server->requests().size(), 4);
}

void TestZemvoDirectPost::answersAsQtReportsThem_data()
{
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QJsonArray>("fields");
    QTest::addColumn<QString>("cookie"); // what the next post carries
    const QJsonArray none;
    QTest::newRow("ok") << 200 << "fine" << none << "";
    QTest::newRow("bad request") << 400 << "no" << none << "";
    QTest::newRow("not found") << 404 << "" << none << "";
    QTest::newRow("server error") << 500 << "oops" << none << "";
    QTest::newRow("unavailable") << 503 << "later" << none << "";
    QTest::newRow("other server error") << 502 << "gateway" << none << "";
    QTest::newRow("other client error") << 422 << "what" << none << "";
    QTest::newRow("redirect, not followed")
        << 302 << "moved" << QJsonArray{QJsonArray{"Location", "https://elsewhere.example/x?y=1"}} << "";
    QTest::newRow("repeated fields and cookies")
        << 200 << "fine"
        << QJsonArray{QJsonArray{"X-Trace", "a"}, QJsonArray{"Set-Cookie", "lb=node7; Path=/"},
                      QJsonArray{"X-Trace", "b"}, QJsonArray{"Set-Cookie", "seen=1; Path=/; Secure"}}
        << "lb=node7; seen=1";
}

// The same scripted answer through Qt's own stack and through the direct
// pool: the same error, status, reason, body, head fields and redirect
// target; the cookies it set go with the next post to the server.
void TestZemvoDirectPost::answersAsQtReportsThem()
{
    QFETCH(int, httpStatus);
    QFETCH(QString, body);
    QFETCH(QJsonArray, fields);
    QFETCH(QString, cookie);
    ZemvoNAM qtStack(&m_owner);
    Answer answers[2];
    QJsonValue cookies[2];
    for (int i = 0; i < 2; ++i) {
        ZemvoNAM *manager = i == 0 ? &qtStack : directManager();
        QVERIFY(script({{"path", "/postMessage.php"}, {"httpStatus", httpStatus}, {"body", body},
                        {"fields", fields}, {"sealCheck", false}}));
        answers[i] = post(manager);
        QCOMPARE(post(manager).error, QNetworkReply::NoError);
        cookies[i] = m_server->requests().last().toObject().value("headers").toObject().value("cookie");
    }
    QCOMPARE(answers[1].error, answers[0].error);
    QCOMPARE(answers[1].status, httpStatus);
    QCOMPARE(answers[1].status, answers[0].status);
    QCOMPARE(answers[1].reason, answers[0].reason);
    QCOMPARE(answers[1].body, answers[0].body);
    QCOMPARE(answers[1].fields, answers[0].fields);
    QCOMPARE(answers[1].redirect, answers[0].redirect);
    QCOMPARE(cookies[1], cookies[0]);
    QCOMPARE(cookies[1].toString(), cookie);
}

// The server reads the next form on a kept-alive connection and drops the
// connection unanswered (a closed idle one looks the same once the form is
// written): the server may have acted on it, so it fails, marked as lost,
// and is not sent again; the next form goes on a new connection. A new
// connection dropped the same way fails alike.
void TestZemvoDirectPost::droppedPostIsNeverSentAgain()
{
    QCOMPARE(post(directManager()).error, QNetworkReply::NoError);
    for (bool keptAlive : {true, false}) {
        QVERIFY(script({{"path", "/postMessage.php"}, {"drop", true}, {"sealCheck", false}}));
        QNetworkReply *reply = send(directManager(), QStringLiteral("/postMessage.php"));
        QSignalSpy finished(directManager(), &QNetworkAccessManager::finished);
        QVERIFY(finished.wait(10000));
        QCOMPARE(reply->error(), QNetworkReply::RemoteHostClosedError);
        QVERIFY2(reply->property(ZemvoDirectReply::answerLostProperty).toBool(), keptAlive ? "kept alive" : "fresh");
        reply->deleteLater();
    }
    const Answer next = post(directManager());
    QCOMPARE(next.error, QNetworkReply::NoError);
    QCOMPARE(next.body, QByteArray("-2"));
    QVERIFY(next.encrypted); // on a connection of its own, pin-checked when it opened
    QCOMPARE(m_server->requests().size(), 4); // 1, dropped, dropped, next: none sent twice
}

// Six forms at once fill the target's six connections; once they are all
// answered and idle, the server drops the next form on its kept-alive
// connection. That form fails without being sent again, and the other
// idle connections go on serving.
void TestZemvoDirectPost::droppedPostAmongIdleConnectionsLeavesThemServing()
{
    const int all = ZemvoDirectPool::connectionsPerTarget;
    QVERIFY(script({{"path", "/postMessage.php"}, {"delayMs", 300}, {"times", all}, {"sealCheck", false}}));
    QList<QNetworkReply *> replies;
    QSignalSpy finished(directManager(), &QNetworkAccessManager::finished);
    for (int i = 0; i < all; ++i)
        replies << send(directManager(), QStringLiteral("/postMessage.php"));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), all, 10000);
    for (QNetworkReply *reply : qAsConst(replies)) {
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        reply->deleteLater();
    }
    QVERIFY(script({{"path", "/postMessage.php"}, {"drop", true}, {"sealCheck", false}}));
    QCOMPARE(post(directManager()).error, QNetworkReply::RemoteHostClosedError);
    const Answer next = post(directManager());
    QCOMPARE(next.error, QNetworkReply::NoError);
    QCOMPARE(next.body, QByteArray("-2"));
    QVERIFY(!next.encrypted); // an idle connection that served before
    QCOMPARE(m_server->requests().size(), all + 2);
}

// A post cancelled while the server holds its answer fails as cancelled;
// its connection is not reused for the answer that still comes.
void TestZemvoDirectPost::cancelledPostLeavesTheNextOneAlone()
{
    QCOMPARE(post(directManager()).error, QNetworkReply::NoError);
    QVERIFY(script({{"path", "/postMessage.php"}, {"delayMs", 300}, {"body", "late"}, {"sealCheck", false}}));
    auto *body = new ZemvoHttpRequest;
    body->url = QUrl(m_server->baseUrl() + QStringLiteral("/postMessage.php"));
    body->addFormBinaryPart(QStringLiteral("json_secure"), "A");
    body->addFormBinaryPart(QStringLiteral("json_id"), "a");
    QNetworkReply *slow = m_poster->post(&m_context, body);
    body->setParent(slow);
    QSignalSpy finished(slow, &QNetworkReply::finished);
    QTimer::singleShot(50, slow, &QNetworkReply::abort);
    QVERIFY(finished.wait(5000));
    QCOMPARE(slow->error(), QNetworkReply::OperationCanceledError);
    slow->deleteLater();
    const Answer next = post(directManager());
    QCOMPARE(next.error, QNetworkReply::NoError);
    QCOMPARE(next.body, QByteArray("-2"));
    QTest::qWait(400); // the held answer arrives on the closed connection: nothing happens
}

// A burst far beyond the connections a target may have: every post waits
// its turn, the ones cancelled while waiting never leave, the others all
// arrive, over no more connections than the limit.
void TestZemvoDirectPost::burstWaitsForConnectionsInOrder()
{
    const int all = 10 * ZemvoDirectPool::connectionsPerTarget;
    QList<QNetworkReply *> replies;
    int encrypted = 0;
    QSignalSpy finished(directManager(), &QNetworkAccessManager::finished);
    for (int i = 0; i < all; ++i) {
        QNetworkReply *reply = send(directManager(), QStringLiteral("/postMessage.php"));
        connect(reply, &QNetworkReply::encrypted, reply, [&encrypted]() { ++encrypted; });
        replies << reply;
    }
    int cancelled = 0;
    for (int i = all - 1; i >= 0; i -= 7, ++cancelled)
        replies.at(i)->abort(); // still waiting: nothing was written for it
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), all, 30000);
    for (int i = 0; i < all; ++i) {
        const bool wasCancelled = (all - 1 - i) % 7 == 0;
        QCOMPARE(replies.at(i)->error(), wasCancelled ? QNetworkReply::OperationCanceledError : QNetworkReply::NoError);
        if (!wasCancelled)
            QCOMPARE(replies.at(i)->readAll(), QByteArray("-2"));
        replies.at(i)->deleteLater();
    }
    QCOMPARE(m_server->requests().size(), all - cancelled);
    QVERIFY(encrypted >= 1 && encrypted <= ZemvoDirectPool::connectionsPerTarget);
}

// A request with pins of its own that name another authority: TLS accepts
// the server (its authority is the template's), the pin check on the
// encrypted signal does not, and the form never reaches the server.
void TestZemvoDirectPost::refusedChainSendsNothing()
{
    PostContext other;
    other.pinnedCerts = QSslConfiguration::systemCaCertificates().mid(0, 1);
    QVERIFY(!other.pinnedCerts.isEmpty());
    auto *body = new ZemvoHttpRequest;
    body->url = QUrl(m_server->baseUrl() + QStringLiteral("/postMessage.php"));
    body->addFormBinaryPart(QStringLiteral("json_secure"), "A");
    body->addFormBinaryPart(QStringLiteral("json_id"), "a");
    QNetworkReply *reply = m_poster->post(&other, body);
    body->setParent(reply);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(5000));
    QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
    QVERIFY(reply->property(ZemvoNAM::certificateRefusedProperty).toBool());
    QVERIFY(m_poster->refusedAtFinish(&other, reply));
    reply->deleteLater();
    QCOMPARE(m_server->requests().size(), 0);
}

// A connection opened ahead of the posts (as the task worker does before a
// validation) is judged by the first post it carries before any of it is
// written: a chain that post's pins refuse sends nothing, and the next
// post, whose pins hold, is judged on a connection of its own.
void TestZemvoDirectPost::earlyConnectionIsJudgedByItsFirstPost()
{
    ZemvoNetworkRequest request(true);
    m_environment->applyCertificatePinning(request, false);
    const QUrl server(m_server->baseUrl());
    directManager()->preConnect(server.host(), quint16(server.port(443)), request.sslConfiguration());
    QTest::qWait(300); // the handshake is done by now (if not, the post waits for it: the same check)

    PostContext other;
    other.pinnedCerts = QSslConfiguration::systemCaCertificates().mid(0, 1);
    auto *body = new ZemvoHttpRequest;
    body->url = QUrl(m_server->baseUrl() + QStringLiteral("/postMessage.php"));
    body->addFormBinaryPart(QStringLiteral("json_secure"), "A");
    body->addFormBinaryPart(QStringLiteral("json_id"), "a");
    QNetworkReply *refused = m_poster->post(&other, body);
    body->setParent(refused);
    bool judged = false;
    connect(refused, &QNetworkReply::encrypted, refused, [&judged]() { judged = true; });
    QSignalSpy finished(refused, &QNetworkReply::finished);
    QVERIFY(finished.wait(5000));
    QVERIFY(judged);
    QCOMPARE(refused->error(), QNetworkReply::OperationCanceledError);
    QVERIFY(refused->property(ZemvoNAM::certificateRefusedProperty).toBool());
    refused->deleteLater();
    QCOMPARE(m_server->requests().size(), 0);

    const Answer next = post(directManager());
    QCOMPARE(next.error, QNetworkReply::NoError);
    QVERIFY(next.encrypted);
    QCOMPARE(m_server->requests().size(), 1);
}

// The access managers' proxy carries the posts (a CONNECT tunnel through
// tinyproxy), and its demand for credentials is answered with the user's.
void TestZemvoDirectPost::throughAnAuthenticatingProxy()
{
    if (!AuthenticatingProxy::available())
        QSKIP("tinyproxy is not installed (scripts/install-deps installs it)");
    AuthenticatingProxy proxy;
    QString why;
    QVERIFY2(proxy.start(&why), qPrintable(why));
    const quint16 port = proxy.port();
    ZemvoProxyCredentials::set(QStringLiteral("proxyuser"), QStringLiteral("proxypass"));
    ZemvoTaskScheduling::setAccessManagerProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", port));
    m_poster->resetNetwork(QUrl(m_server->baseUrl() + QStringLiteral("/postMessage.php")));
    const Answer first = post(directManager());
    const Answer second = post(directManager());
    ZemvoTaskScheduling::setAccessManagerProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));
    proxy.stop();
    QCOMPARE(first.error, QNetworkReply::NoError);
    QCOMPARE(first.body, QByteArray("-2"));
    QCOMPARE(second.error, QNetworkReply::NoError);
    QVERIFY(!second.encrypted); // the tunnel stayed open
    QCOMPARE(ZemvoProxyCredentials::attempts(), 1);
    QCOMPARE(m_server->requests().size(), 2);
}

QTEST_GUILESS_MAIN(TestZemvoDirectPost)
#include "tst_ZemvoDirectPost.moc"
