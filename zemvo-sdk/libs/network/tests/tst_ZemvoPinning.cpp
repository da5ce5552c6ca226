// Pinning and revocation over real TLS: which servers a pinned client
// accepts, by per-request pins and by the network's pins.
#include "TaskServiceFixture.h"

#include "ZemvoConvo.h"
#include "ZemvoNetworkPostContext.h"
#include "ZemvoPinCheck.h"
#include "ZemvoRevocationList.h"
#include "ZemvoServerCheckContext.h"
#include "ZemvoTaskThread.h"
#include "ZemvoValidatedChains.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>

using namespace nettest;

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool run(const QString &program, const QStringList &args, QByteArray *out = nullptr)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return false;
    if (out)
        *out = process.readAllStandardOutput();
    return true;
}

// A revocation entry for a certificate, read with the openssl command line.
QJsonObject revocationEntry(const QString &pemFile)
{
    QByteArray out;
    if (!run("openssl", {"x509", "-in", pemFile, "-noout", "-serial", "-issuer", "-nameopt", "sep_multiline"}, &out))
        return {};
    QJsonObject entry;
    for (const QByteArray &raw : out.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith("serial="))
            entry.insert("serial", line.mid(7).toLower());
        else if (line.startsWith("O="))
            entry.insert("organizationName", line.mid(2));
        else if (line.startsWith("CN="))
            entry.insert("commonName", line.mid(3));
    }
    return entry;
}

}

class TestZemvoPinning : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup() { ZemvoRevocationList::setSourcePath(QStringLiteral(":/onecrl.json")); }

    void acceptedServers_data();
    void acceptedServers();
    void appendedPinProvesNothing();
    void rememberedChainsHoldOnlyWhileValid();
    void emptyChainFailsRequestPins();
    void plainHttpIsRefusedWhilePinned();
    void heldBackupCompletesUnsent();
    void ownPinsLeaveRequestsInFlightAlone();

private:
    int check(const QString &origin, const QStringList &requestPins, QString *text);
    int post(const QString &origin, QString *text);
    int heartbeatsSeen();

    TaskServiceFixture m;
    std::unique_ptr<NetworkTestServer> m_forger;
    QTemporaryDir m_files;
    QByteArray m_forgedLeaf;
};

void TestZemvoPinning::initTestCase()
{
    QString why;
    QVERIFY2(m.start(&why), qPrintable(why));
    // A server whose self-signed certificate comes with the pinned authority
    // appended to its chain.
    const QString key = m_files.filePath("forged-key.pem"), leaf = m_files.filePath("forged.pem");
    QVERIFY(run("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                            "-keyout", key, "-out", leaf, "-days", "2", "-subj", "/O=Zemvo Test/CN=127.0.0.1",
                            "-addext", "subjectAltName=IP:127.0.0.1"}));
    m_forgedLeaf = readFile(leaf);
    // An authority the server has nothing to do with.
    QVERIFY(run("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                            "-keyout", m_files.filePath("foreign-key.pem"), "-out", m_files.filePath("foreign.pem"),
                            "-days", "2", "-subj", "/O=Elsewhere/CN=Foreign Root CA",
                            "-addext", "basicConstraints=critical,CA:TRUE"}));
    QFile chain(m_files.filePath("forged-chain.pem"));
    QVERIFY(chain.open(QIODevice::WriteOnly));
    chain.write(m_forgedLeaf + m.server->caPem());
    chain.close();
    m_forger = std::make_unique<NetworkTestServer>(
        defaultAccounts(), QStringList{"--cert", chain.fileName(), "--key", key, "--ca", leaf});
    QVERIFY2(m_forger->isRunning(), qPrintable(m_forger->error()));
}

void TestZemvoPinning::cleanupTestCase()
{
    m_forger.reset();
    m.stop();
}

int TestZemvoPinning::check(const QString &origin, const QStringList &requestPins, QString *text)
{
    ZemvoServerCheckContext context(origin, requestPins, 1);
    QSignalSpy spy(&context, &ZemvoServerCheckContext::signalRequestCompleted);
    m.service->makeRequest(&context, false, -1);
    waitForCount(spy, 1, 20000);
    *text = context.resultText;
    return spy.count() == 1 ? context.apiStatus : 1000;
}

int TestZemvoPinning::post(const QString &origin, QString *text)
{
    ZemvoNetworkPostContext context(origin + QStringLiteral("/heartbeat.php"), 2);
    QSignalSpy spy(&context, &ZemvoNetworkPostContext::signalRequestCompleted);
    m.service->makeRequest(&context, false, -1);
    waitForCount(spy, 1, 20000);
    *text = context.resultText;
    return spy.count() == 1 ? context.apiStatus : 1000;
}

void TestZemvoPinning::acceptedServers_data()
{
    QTest::addColumn<QString>("pin");      // which certificate is pinned
    QTest::addColumn<bool>("forger");      // talk to the forging server
    QTest::addColumn<QString>("revoked");  // which certificate the list revokes
    QTest::addColumn<QString>("text");     // null: accepted

    // Every refused chain is reported as a certificate failure.
    const QString refused = QStringLiteral("Server Certificate Not Trusted.");
    const QString aborted = refused;
    QTest::newRow("pinned authority") << "ca" << false << QString() << QString();
    QTest::newRow("foreign authority") << "foreign" << false << QString() << refused;
    QTest::newRow("self-signed with the pin appended") << "ca" << true << QString() << refused;
    QTest::newRow("revoked intermediate") << "ca" << false << "intermediate" << aborted;
    QTest::newRow("revoked server certificate") << "ca" << false << "server" << aborted;
    QTest::newRow("revocation of another certificate") << "ca" << false << "forged" << QString();
}

void TestZemvoPinning::acceptedServers()
{
    QFETCH(QString, pin);
    QFETCH(bool, forger);
    QFETCH(QString, revoked);
    QFETCH(QString, text);

    const QString state = m.server->stateDirectory();
    const QMap<QString, QString> files{{"ca", state + "/ca.pem"},
                                       {"intermediate", state + "/intermediate.pem"},
                                       {"server", state + "/server.pem"},
                                       {"foreign", m_files.filePath("foreign.pem")},
                                       {"forged", m_files.filePath("forged.pem")}};
    if (!revoked.isEmpty()) {
        QFile list(m_files.filePath("onecrl.json"));
        QVERIFY(list.open(QIODevice::WriteOnly));
        const QJsonObject entry = revocationEntry(files.value(revoked));
        QVERIFY(entry.contains("serial"));
        list.write(QJsonDocument(QJsonArray{QJsonObject{{"serial", "00ff"}}, QJsonValue(), entry}).toJson());
        list.close();
        ZemvoRevocationList::setSourcePath(list.fileName());
    }
    const QString pem = QString::fromLatin1(readFile(files.value(pin)));
    QVERIFY(!pem.isEmpty());
    const QString origin = forger ? m_forger->origin() : m.server->origin();
    const int expected = text.isNull() ? 0 : -100;

    // Pins of the request itself (the server check).
    QString result;
    QCOMPARE(check(origin, {pem}, &result), expected);
    QCOMPARE(result, text);

    // The network's pins, in force for every request to the server.
    m.environment->loadPinnedCertificates({pem}, QStringLiteral("(test)"));
    m.service->resetNetwork();
    QCOMPARE(post(origin, &result), expected);
    QCOMPARE(result, text);
    m.environment->loadPinnedCertificates({QString::fromLatin1(m.server->caPem())}, QStringLiteral("(test)"));
    m.service->resetNetwork();
}

// The chain the forger shows carries the pinned key; only the validated
// chain decides, and it cannot be built.
void TestZemvoPinning::appendedPinProvesNothing()
{
    const QSslCertificate pinned = m.server->caCertificate();
    const QList<QSslCertificate> shown{QSslCertificate(m_forgedLeaf, QSsl::Pem), pinned};
    QVERIFY(ZemvoPinCheck::validatedChain(shown, {pinned}).isEmpty());
    QVERIFY(!ZemvoPinCheck::chainCarriesPin(shown, {pinned}));
    const QList<QSslCertificate> real = QSslCertificate::fromPath(m.server->stateDirectory() + "/server.pem");
    // The chain as built: the peer's leaf and intermediate, then the anchor.
    QCOMPARE(ZemvoPinCheck::validatedChain(real, {pinned}), (QList<QSslCertificate>{real.value(0), real.value(1), pinned}));
    QVERIFY(ZemvoPinCheck::chainCarriesPin(real, {pinned}));
    // A pinned intermediate anchors the chain below it.
    const QSslCertificate intermediate = real.value(1);
    QCOMPARE(ZemvoPinCheck::validatedChain(real, {intermediate}), (QList<QSslCertificate>{real.value(0), intermediate}));
    QVERIFY(ZemvoPinCheck::chainCarriesPin(real, {intermediate}));
}

// A remembered chain answers only for the same peer chain and anchors, and
// only inside the validity of every certificate it holds; a refusal is
// never remembered.
void TestZemvoPinning::rememberedChainsHoldOnlyWhileValid()
{
    const QList<QSslCertificate> real = QSslCertificate::fromPath(m.server->stateDirectory() + "/server.pem");
    const QSslCertificate pinned = m.server->caCertificate();
    const QList<QSslCertificate> validated = ZemvoPinCheck::validatedChain(real, {pinned});
    QCOMPARE(validated.size(), 3);
    QDateTime from, until;
    for (const QSslCertificate &certificate : validated) {
        from = std::max(from, certificate.effectiveDate());
        until = until.isValid() ? std::min(until, certificate.expiryDate()) : certificate.expiryDate();
    }
    QDateTime now = from.addSecs(60);
    ZemvoValidatedChains chains([&now]() { return now; });
    chains.remember(real, {pinned}, validated);
    QCOMPARE(chains.find(real, {pinned}).value_or(QList<QSslCertificate>()), validated);
    QVERIFY(!chains.find(real, {real.value(1)}));
    QVERIFY(!chains.find({real.value(0)}, {pinned}));
    const QList<QSslCertificate> forged{QSslCertificate(m_forgedLeaf, QSsl::Pem), pinned};
    chains.remember(forged, {pinned}, {});
    QVERIFY(!chains.find(forged, {pinned}));
    // Past the end of the shortest validity it is built again.
    now = until.addSecs(1);
    QVERIFY(!chains.find(real, {pinned}));
    now = from.addSecs(60);
    QVERIFY(!chains.find(real, {pinned}));
    chains.remember(real, {pinned}, validated);
    now = from.addSecs(-1);
    QVERIFY(!chains.find(real, {pinned}));
    // The thread's own: asked again, the same answers as OpenSSL's.
    for (int round = 0; round < 2; ++round) {
        QCOMPARE(ZemvoPinCheck::validatedChain(real, {pinned}), validated);
        QVERIFY(ZemvoPinCheck::validatedChain(forged, {pinned}).isEmpty());
        QCOMPARE(ZemvoPinCheck::validatedChain(real, {real.value(1)}).size(), 2);
    }
}

// A connection that shows no chain proves nothing about the pins.
void TestZemvoPinning::emptyChainFailsRequestPins()
{
    ZemvoServerCheckContext context(m.server->origin(), {QString::fromLatin1(m.server->caPem())}, 1);
    QVERIFY(!context.pinnedCerts.isEmpty());
    QVERIFY(!context.isPinned({}));
    QVERIFY(context.isPinned(QSslCertificate::fromPath(m.server->stateDirectory() + "/server.pem")));
}

// While pinning is on no request goes out over plain http, neither with its
// own pins nor under the network's, and no server URL is set to one.
void TestZemvoPinning::plainHttpIsRefusedWhilePinned()
{
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    const QString plain = QStringLiteral("http://127.0.0.1:%1").arg(listener.serverPort());
    const QString refused = QStringLiteral("Pinned Request Refused Without https.");
    QString text;
    QCOMPARE(check(plain, {QString::fromLatin1(m.server->caPem())}, &text), -100);
    QCOMPARE(text, refused);
    QCOMPARE(post(plain, &text), -100);
    QCOMPARE(text, refused);
    QTest::qWait(50); // a connection attempt, if any, would have arrived
    QVERIFY(!listener.hasPendingConnections());

    const QString base = ZemvoAppContext::baseURL();
    ZemvoAppContext::setBaseURL(plain);
    QCOMPARE(ZemvoAppContext::baseURL(), base);
    ZemvoAppContext::setDirectoryBaseURL(plain);
    QVERIFY(ZemvoAppContext::directoryBaseURL() != plain);
    m.environment->setCertPinning(false);
    ZemvoAppContext::setBaseURL(plain); // without pinning it is the user's choice
    QCOMPARE(ZemvoAppContext::baseURL(), plain);
    ZemvoAppContext::setBaseURL(base);
    m.environment->setCertPinning(true);
}

// A backup held by the sign-in sync is not sent and says so, once.
void TestZemvoPinning::heldBackupCompletesUnsent()
{
    m.service->worker()->setConvoBackupHold(true);
    ZemvoCore::ZemvoConvo::convoBackupNeeded = true;
    ZemvoNetworkPostContext context(m.server->origin() + QStringLiteral("/heartbeat.php"), 3);
    context.requestType = ZemvoRequestType::ConvoBackup;
    QSignalSpy spy(&context, &ZemvoNetworkPostContext::signalRequestCompleted);
    m.service->makeRequest(&context, false, -1);
    QVERIFY(waitForCount(spy, 1, 10000));
    m.service->worker()->setConvoBackupHold(false);
    ZemvoCore::ZemvoConvo::convoBackupNeeded = false;
    QCOMPARE(context.apiStatus, -100);
    QCOMPARE(context.resultText, QStringLiteral("Backup Held During Sync."));
    QTest::qWait(20);
    QCOMPARE(spy.count(), 1);
}

int TestZemvoPinning::heartbeatsSeen()
{
    int seen = 0;
    for (const QJsonValue &request : m.server->requests())
        seen += request.toObject().value("target").toString().contains("/heartbeat.php") ? 1 : 0;
    return seen;
}

// A request with pins of its own never touches the connections the other
// requests ride on: a post under the network's pins, in flight, completes
// while a server check with its own pins runs to its end.
void TestZemvoPinning::ownPinsLeaveRequestsInFlightAlone()
{
    const int before = heartbeatsSeen();
    QVERIFY(m.server->script({{"path", "/heartbeat.php"}, {"pass", true}, {"delayMs", 1500}}));
    ZemvoNetworkPostContext slow(m.server->origin() + QStringLiteral("/heartbeat.php"), 4);
    QSignalSpy slowDone(&slow, &ZemvoNetworkPostContext::signalRequestCompleted);
    m.service->makeRequest(&slow, false, -1);
    QTRY_VERIFY_WITH_TIMEOUT(heartbeatsSeen() == before + 1, 10000);

    QString text;
    QCOMPARE(check(m.server->origin(), {QString::fromLatin1(m.server->caPem())}, &text), 0);
    QCOMPARE(slowDone.count(), 0); // the check ran while the post was in flight

    QVERIFY(waitForCount(slowDone, 1, 10000));
    QCOMPARE(slow.apiStatus, 0);
    QCOMPARE(slow.resultText, QString());
}

QTEST_GUILESS_MAIN(TestZemvoPinning)
#include "tst_ZemvoPinning.moc"
