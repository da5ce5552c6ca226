// Certificate pinning of EnvironmentMgr against a real TLS server on
// 127.0.0.1, with certificates made by the openssl command line.

#include "EnvironmentMgr.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QtTest>

namespace {

// Answers every TLS connection with a tiny HTTP response.
class TlsServer : public QTcpServer
{
public:
    // Sets what later connections present. Each socket takes the chain and key over in
    // incomingConnection(), so fetch() has to call this before it sends its request.
    void use(const QList<QSslCertificate> &chain, const QSslKey &key)
    {
        m_chain = chain;
        m_key = key;
    }

protected:
    // Builds the QSslSocket from the raw descriptor itself, because the base class would hand out
    // a plain QTcpSocket, which cannot speak TLS.
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        socket->setLocalCertificateChain(m_chain);
        socket->setPrivateKey(m_key);
        // The bytes read here are already decrypted, so a reply is written after the handshake has
        // completed. It goes out once a read contains the blank line that ends an HTTP header;
        // method and path are not looked at.
        connect(socket, &QSslSocket::readyRead, socket, [socket] {
            if (!socket->readAll().contains("\r\n\r\n"))
                return;
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
            socket->disconnectFromHost();
        });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        // Chain and key must be set before this point, since the server's side of the handshake
        // presents them to the client.
        socket->startServerEncryption();
    }

private:
    QList<QSslCertificate> m_chain;
    QSslKey m_key;
};

// What one fetch() saw. peerChain is filled for a refused handshake as well as for a completed
// one, so a case can check the error and the certificates shown together.
struct Outcome {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QList<QSslCertificate> peerChain;
};

} // namespace

class TestCertificatePinning : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void connections_data();
    void connections();
    void keyOfIntermediatePins();
    void emptyChainDoesNotPass();
    void unusableTextsOnLoad();
    void systemAuthoritiesWherePinningDoesNotApply_data();
    void systemAuthoritiesWherePinningDoesNotApply();
    void webSocketConfiguration();

private:
    QSslCertificate cert(const QString &name) const;
    QString pemText(const QString &name) const;
    Outcome fetch(const EnvironmentMgr &env, const QStringList &chain, const QString &key, bool bypass);

    QTemporaryDir m_pki;
    TlsServer m_server;
    QNetworkAccessManager m_nam;
};

// The script runs with m_pki as its working directory, where cert(), pemText() and fetch() later
// open their files by name. The server listens without a fixed port, so the system picks a free
// one and fetch() asks for it.
void TestCertificatePinning::initTestCase()
{
    QVERIFY(QSslSocket::supportsSsl());
    QProcess script;
    script.setWorkingDirectory(m_pki.path());
    script.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    script.start("sh", {QStringLiteral(ZEMVO_RUNTIME_TESTS "/make-test-pki.sh")});
    QVERIFY(script.waitForFinished(60000));
    QCOMPARE(script.exitCode(), 0);
    QVERIFY(m_server.listen(QHostAddress::LocalHost));
    // Straight to loopback, whatever proxy the environment names.
    m_nam.setProxy(QNetworkProxy::NoProxy);
}

// A missing or unparsable file does not fail here: fromPath() then gives an empty list, and
// value(0) turns that into a null certificate.
QSslCertificate TestCertificatePinning::cert(const QString &name) const
{
    return QSslCertificate::fromPath(m_pki.filePath(name + ".pem")).value(0);
}

QString TestCertificatePinning::pemText(const QString &name) const
{
    QFile file(m_pki.filePath(name + ".pem"));
    file.open(QIODevice::ReadOnly);
    return QString::fromLatin1(file.readAll());
}

// Makes one HTTPS request with the settings that env applies. The server is given its chain first,
// leaf in front, and `key` names the private key file belonging to that leaf. The connection cache
// is dropped before sending, because a reused connection would skip the handshake and show the
// certificates of an earlier case.
Outcome TestCertificatePinning::fetch(const EnvironmentMgr &env, const QStringList &chain, const QString &key,
                                      bool bypass)
{
    QList<QSslCertificate> certificates;
    for (const QString &name : chain)
        certificates.append(cert(name));
    QFile keyFile(m_pki.filePath(key + ".key"));
    keyFile.open(QIODevice::ReadOnly);
    m_server.use(certificates, QSslKey(keyFile.readAll(), QSsl::Ec));

    QNetworkRequest request(QUrl(QString("https://127.0.0.1:%1/").arg(m_server.serverPort())));
    env.applyCertificatePinning(request, bypass);
    // Each case opens its own connection.
    m_nam.clearConnectionCache();
    m_nam.clearAccessCache();
    QNetworkReply *reply = m_nam.get(request);
    Outcome outcome;
    // sslErrors fires when verification fails and encrypted when the handshake succeeds, so both
    // are connected to record the peer chain on either path. Nothing ignores the errors, which
    // leaves a failed verification to end the request.
    connect(reply, &QNetworkReply::sslErrors, this,
            [&outcome, reply] { outcome.peerChain = reply->sslConfiguration().peerCertificateChain(); });
    connect(reply, &QNetworkReply::encrypted, this,
            [&outcome, reply] { outcome.peerChain = reply->sslConfiguration().peerCertificateChain(); });
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!finished.wait(10000))
        qWarning("request did not finish");
    outcome.error = reply->error();
    reply->deleteLater();
    return outcome;
}

// `connects` is the result of the TLS handshake, `pinnedAnswer` that of isPinned() on the chain
// the server showed. They are separate columns because the last row has them differ: it connects,
// yet its chain is not pinned.
void TestCertificatePinning::connections_data()
{
    QTest::addColumn<QStringList>("pinned");
    QTest::addColumn<QStringList>("serverChain");
    QTest::addColumn<QString>("serverKey");
    QTest::addColumn<bool>("connects");
    QTest::addColumn<bool>("pinnedAnswer");

    QTest::newRow("pinned CA connects") << QStringList{"root-a"} << QStringList{"leaf-a", "inter", "root-a"}
                                        << "leaf-a" << true << true;
    QTest::newRow("foreign CA refused") << QStringList{"root-a"} << QStringList{"leaf-b", "root-b"} << "leaf-b"
                                        << false << false;
    QTest::newRow("intermediate's key pins") << QStringList{"root-a", "inter2"} << QStringList{"leaf-a", "inter"}
                                             << "leaf-a" << true << true;
    // The handshake verifies against the pinned authority, but the chain
    // shown carries none of the pinned keys: the caller must end it.
    QTest::newRow("chain without a pinned key") << QStringList{"root-a"} << QStringList{"leaf-a", "inter"}
                                                << "leaf-a" << true << false;
}

// Checks the two halves of pinning in turn: the pinned certificates replace the authorities in the
// request's TLS configuration, and isPinned() then judges the chain that came back from a real
// connection.
void TestCertificatePinning::connections()
{
    QFETCH(QStringList, pinned);
    QFETCH(QStringList, serverChain);
    QFETCH(QString, serverKey);
    QFETCH(bool, connects);
    QFETCH(bool, pinnedAnswer);

    EnvironmentMgr env(EnvironmentMgr::Enterprise, true);
    QStringList texts;
    for (const QString &name : pinned)
        texts.append(pemText(name));
    env.loadPinnedCertificates(texts, "(init)");
    QCOMPARE(env.pinnedCertificates().size(), pinned.size());

    QNetworkRequest probe;
    env.applyCertificatePinning(probe, false);
    QCOMPARE(probe.sslConfiguration().caCertificates(), env.pinnedCertificates());

    const Outcome outcome = fetch(env, serverChain, serverKey, false);
    QCOMPARE(outcome.error == QNetworkReply::NoError, connects);
    if (!connects)
        QCOMPARE(outcome.error, QNetworkReply::SslHandshakeFailedError);
    // Holds for the refused row too, since the chain is recorded on sslErrors. The first entry
    // must be the leaf.
    QVERIFY(!outcome.peerChain.isEmpty());
    QCOMPARE(outcome.peerChain.first(), cert(serverChain.first()));
    QCOMPARE(env.isPinned(outcome.peerChain, false), pinnedAnswer);
}

// Pinning compares keys and not whole certificates: inter2 differs from inter, yet pinning inter2
// accepts a chain holding inter. A match anywhere in the chain is enough, as inter is second in
// it, while leaf-a alone carries no pinned key.
void TestCertificatePinning::keyOfIntermediatePins()
{
    EnvironmentMgr env(EnvironmentMgr::Enterprise, true);
    env.setPinnedCertificates({cert("inter2")});
    QVERIFY(cert("inter2") != cert("inter"));
    QVERIFY(env.isPinned({cert("leaf-a"), cert("inter")}, false));
    QVERIFY(!env.isPinned({cert("leaf-b"), cert("root-b")}, false));
    QVERIFY(!env.isPinned({cert("leaf-a")}, false));
}

// An empty chain passes while nothing is pinned, fails once root-a is pinned, and passes again
// under bypass. The caller therefore cannot read a true answer as proof that a certificate was
// seen.
void TestCertificatePinning::emptyChainDoesNotPass()
{
    EnvironmentMgr env(EnvironmentMgr::Enterprise, true);
    QVERIFY(env.isPinned({}, false)); // nothing pinned: pinning does not apply
    env.setPinnedCertificates({cert("root-a")});
    QVERIFY(!env.isPinned({}, false));
    QVERIFY(env.isPinned({}, true));
}

// A blacklisted certificate stays out; a text that does not parse stays in
// as a null certificate, which matches no peer.
void TestCertificatePinning::unusableTextsOnLoad()
{
    EnvironmentMgr env(EnvironmentMgr::Enterprise, true);
    QVERIFY(cert("blacklisted").isBlacklisted());
    QTest::ignoreMessage(QtDebugMsg, "LOAD NETWORK CONFIG (refresh): Pinning 4 SSL certificates.");
    QTest::ignoreMessage(QtDebugMsg, "LOAD SSL CERTS: *** Invalid certificate used");
    QTest::ignoreMessage(QtDebugMsg, "LOAD SSL CERTS: *** Invalid certificate used");
    env.loadPinnedCertificates({pemText("blacklisted"), "bm90IGEgY2VydGlmaWNhdGU=", QString(), pemText("root-a")},
                               "(refresh)");
    const QList<QSslCertificate> pinned = env.pinnedCertificates();
    // Four texts went in and two entries remain, the null certificate ahead of root-a, so the size
    // of the list is not the number of usable pins.
    QCOMPARE(pinned.size(), 2);
    QVERIFY(pinned[0].isNull());
    QCOMPARE(pinned[1], cert("root-a"));
    QVERIFY(!env.isPinned({cert("blacklisted")}, false));
    QVERIFY(env.isPinned({cert("leaf-a"), cert("inter"), cert("root-a")}, false));

    // An empty list keeps what was pinned.
    env.loadPinnedCertificates({}, "(refresh)");
    QCOMPARE(env.pinnedCertificates().size(), 2);
}

// Three independent ways to end up with the system's authorities: the bypass argument of a single
// call, the switch of the manager, and an edition without pinning.
void TestCertificatePinning::systemAuthoritiesWherePinningDoesNotApply_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<bool>("pinningSwitch");
    QTest::addColumn<bool>("bypass");
    QTest::newRow("bypass") << int(EnvironmentMgr::Enterprise) << true << true;
    QTest::newRow("pinning switched off") << int(EnvironmentMgr::Enterprise) << false << false;
    QTest::newRow("professional edition") << int(EnvironmentMgr::Professional) << true << false;
}

void TestCertificatePinning::systemAuthoritiesWherePinningDoesNotApply()
{
    QFETCH(int, edition);
    QFETCH(bool, pinningSwitch);
    QFETCH(bool, bypass);

    EnvironmentMgr env(edition, true);
    env.setCertPinning(pinningSwitch, false);
    // Loading does nothing unless pinning is on; setting always stores.
    env.loadPinnedCertificates({pemText("root-a")}, "(init)");
    // The bypass row still stores root-a here, because bypass is an argument of the later calls
    // and not a state of the manager. The other two rows leave the list empty.
    QCOMPARE(env.pinnedCertificates().isEmpty(), !(edition == EnvironmentMgr::Enterprise && pinningSwitch));
    env.setPinnedCertificates({cert("root-a")});

    // The system's trust as Qt keeps it: no list of its own, the
    // handshake looks its authority up in the system's folder.
    QNetworkRequest probe;
    env.applyCertificatePinning(probe, bypass);
    QCOMPARE(probe.sslConfiguration().caCertificates(), QSslConfiguration::defaultConfiguration().caCertificates());
    QVERIFY(!probe.sslConfiguration().caCertificates().contains(cert("root-a")));

    // The network's own authority is not among the system's: refused.
    const Outcome outcome = fetch(env, {"leaf-a", "inter", "root-a"}, "leaf-a", bypass);
    QCOMPARE(outcome.error, QNetworkReply::SslHandshakeFailedError);
    // The refusal above came from the handshake. isPinned() answers true for the same chain,
    // because it has no objection where pinning does not apply.
    QVERIFY(env.isPinned(outcome.peerChain, bypass));
}

// WebSockets follow the same rule as network requests: the pinned list as authorities, or the
// system's when bypassed. The second call works on the same socket, so it has to replace the list
// that the first one left there.
void TestCertificatePinning::webSocketConfiguration()
{
    EnvironmentMgr env(EnvironmentMgr::Enterprise, true);
    env.setPinnedCertificates({cert("root-a"), cert("inter2")});
    QWebSocket socket;
    env.prepareSslConfiguration(socket, false);
    QCOMPARE(socket.sslConfiguration().caCertificates(), env.pinnedCertificates());
    env.prepareSslConfiguration(socket, true);
    QCOMPARE(socket.sslConfiguration().caCertificates(), QSslConfiguration::defaultConfiguration().caCertificates());
}

QTEST_GUILESS_MAIN(TestCertificatePinning)
#include "tst_CertificatePinning.moc"
