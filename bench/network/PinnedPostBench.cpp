// Sequential pinned HTTPS posts of a message-sized form to the local test
// server's send endpoint, one after the other as a sender posts its
// messages: through the send worker's poster (ZemvoPinnedPoster: its access
// manager, the pinned request template, the pin check on the encrypted
// signal and again at finish), against the same requests written by a bare
// QSslSocket with TCP_NODELAY, each in one write on one kept-alive
// connection. The server answers both the same way (the form is not sealed
// to a session, so it refuses it after parsing it, status 200 "-2"), so the
// difference is the client's way of sending. Rounds alternate; the figures
// are medians of wall-clock rates.
#include "BenchTiming.h"
#include "NetworkTestServer.h"

#include "EnvironmentMgr.h"
#include "ZemvoAppContext.h"
#include "ZemvoHttpRequest.h"
#include "ZemvoNAM.h"
#include "ZemvoNetworkRequest.h"
#include "ZemvoPinnedPoster.h"
#include "ZemvoProcessValues.h"
#include "ZemvoRequestContext.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

#include <cstdio>
#include <vector>

namespace {

constexpr int postsPerRound = 40;

constexpr int rounds = 7;
constexpr int waitMs = 10000;

// A sealed payload and a packet of the sizes a text message has.
const QByteArray sealedPart = QByteArray(900, 'A');
const QByteArray appIdPart = QByteArray(40, 'a');
const QByteArray packetPart = QByteArray(400, 'p');

// Posts per second over one round of sequential posts; -1 when one failed.
template <typename Post>
double postsPerSecond(Post post)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < postsPerRound; ++i) {
        if (!post())
            return -1;
    }
    return postsPerRound * 1e9 / double(timer.nsecsElapsed());
}

class BenchContext : public ZemvoRequestContext
{
public:
    BenchContext()
        : ZemvoRequestContext(ZemvoRequestType::None, 1)
    {
    }
    ZemvoHttpRequest *makeRequest() override { return nullptr; }
    void processResponse() override {}
};

bool answeredAsExpected(int status, const QByteArray &body)
{
    return status == 200 && body == "-2";
}

// The client's path: each post built as the send worker builds its form,
// posted by the poster and judged at finish.
class PosterPath
{
public:
    explicit PosterPath(const QUrl &url)
        : m_url(url)
        , m_poster(&m_owner, QStringLiteral("BENCH"))
    {
        m_timeout.setSingleShot(true);
        QObject::connect(&m_timeout, &QTimer::timeout, &m_loop, &QEventLoop::quit);
        ZemvoNAM *manager = m_poster.resetNetwork(url);
        QObject::connect(manager, &QNetworkAccessManager::finished, &m_owner,
                         [this](QNetworkReply *reply) { finished(reply); });
    }

    double round() { return postsPerSecond([this] { return postOnce(); }); }

private:
    bool postOnce()
    {
        auto *body = new ZemvoHttpRequest;
        body->url = m_url;
        body->addFormBinaryPart(QStringLiteral("json_secure"), sealedPart);
        body->addFormBinaryPart(QStringLiteral("json_id"), appIdPart);
        body->addFormBinaryPart(QStringLiteral("blob"), packetPart);
        m_ok = false;
        QNetworkReply *reply = m_poster.post(&m_context, body);
        if (!reply) {
            delete body;
            return false;
        }
        body->setParent(reply);
        m_timeout.start(waitMs);
        m_loop.exec();
        m_timeout.stop();
        return m_ok;
    }

    void finished(QNetworkReply *reply)
    {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        m_ok = reply->error() == QNetworkReply::NoError && !m_poster.refusedAtFinish(&m_context, reply)
               && answeredAsExpected(status, reply->readAll());
        reply->deleteLater();
        m_loop.quit();
    }

    QUrl m_url;
    QObject m_owner;
    ZemvoPinnedPoster m_poster;
    BenchContext m_context;
    QEventLoop m_loop;
    QTimer m_timeout;
    bool m_ok = false;
};

// The baseline: the same form, its head and body in one write on one
// kept-alive TLS connection with TCP_NODELAY, trusting the same authority.
class BareSocketPath
{
public:
    BareSocketPath(const QUrl &url, const QSslCertificate &authority)
        : m_url(url)
    {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setCaCertificates({authority});
        m_socket.setSslConfiguration(config);
        m_request = buildRequest();
    }

    bool connect()
    {
        m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_socket.connectToHostEncrypted(m_url.host(), quint16(m_url.port(443)));
        return m_socket.waitForEncrypted(waitMs);
    }

    double round() { return postsPerSecond([this] { return postOnce(); }); }

private:
    QByteArray buildRequest() const
    {
        const QByteArray boundary = "boundary_.oOo._benchmarkbenchmarkbenchmark";
        QByteArray body;
        const QList<QPair<QByteArray, QByteArray>> parts{
            {"json_secure", sealedPart}, {"json_id", appIdPart}, {"blob", packetPart}};
        for (const auto &part : parts) {
            body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + part.first
                    + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + part.second + "\r\n";
        }
        body += "--" + boundary + "--\r\n";
        // The headers the poster's template carries.
        const ZemvoNetworkRequest pinned(true);
        QByteArray head = "POST " + m_url.path(QUrl::FullyEncoded).toLatin1() + " HTTP/1.1\r\nHost: "
                          + m_url.host().toLatin1() + ':' + QByteArray::number(m_url.port(443)) + "\r\n";
        for (const QByteArray &name : pinned.rawHeaderList())
            head += name + ": " + pinned.rawHeader(name) + "\r\n";
        head += "Content-Type: multipart/form-data; boundary=\"" + boundary + "\"\r\nMIME-Version: 1.0\r\n"
                "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: Keep-Alive\r\n"
                "Accept-Encoding: gzip, deflate\r\nAccept-Language: en-US,*\r\n\r\n";
        return head + body;
    }

    bool postOnce()
    {
        if (m_socket.write(m_request) != m_request.size())
            return false;
        QByteArray answer;
        int headEnd = -1;
        qint64 length = -1;
        while (headEnd < 0 || answer.size() < headEnd + 4 + length) {
            if (!m_socket.bytesAvailable() && !m_socket.waitForReadyRead(waitMs))
                return false;
            answer += m_socket.readAll();
            if (headEnd < 0 && (headEnd = answer.indexOf("\r\n\r\n")) >= 0)
                length = contentLength(answer.left(headEnd));
            if (headEnd >= 0 && length < 0)
                return false; // the server always sends a length
        }
        const int status = answer.mid(9, 3).toInt();
        return answeredAsExpected(status, answer.mid(headEnd + 4, int(length)));
    }

    static qint64 contentLength(const QByteArray &head)
    {
        for (const QByteArray &line : head.split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                return line.mid(15).trimmed().toLongLong();
        }
        return -1;
    }

    QUrl m_url;
    QSslSocket m_socket;
    QByteArray m_request;
};

} // namespace

int main(int argc, char **argv)
{
    // The test server is found below the build tree.
    if (!qEnvironmentVariableIsSet("ZEMVO_BINARY_DIR"))
        qputenv("ZEMVO_BINARY_DIR", ZEMVO_BENCH_BINARY_DIR);
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\n*.warning=false"));
    ZemvoProcessValues::instance().requestCredential = nettest::basicCredential;
    nettest::NetworkTestServer server(nettest::defaultAccounts());
    if (!server.isRunning()) {
        std::fprintf(stderr, "pinned post benchmark: no test server: %s\n", qPrintable(server.error()));
        return 1;
    }
    // Deployed as an enterprise client: the server's authority pinned.
    EnvironmentMgr environment(ZemvoEditionEnterprise, false, nullptr);
    environment.setCertPinning(true);
    environment.loadPinnedCertificates({QString::fromLatin1(server.caPem())}, QStringLiteral("(bench)"));
    ZemvoAppContext::setBaseURL(server.baseUrl());
    const QUrl url(server.baseUrl() + QStringLiteral("/postMessage.php"));

    PosterPath poster(url);
    BareSocketPath bare(url, server.caCertificate());
    if (!bare.connect()) {
        std::fprintf(stderr, "pinned post benchmark: the bare socket did not connect\n");
        return 1;
    }
    std::vector<double> ours, baseline, ratios;
    bool failed = poster.round() < 0 || bare.round() < 0; // warm-up: connections, sessions
    for (int i = 0; i < rounds && !failed; ++i) {
        const double o = poster.round();
        const double b = bare.round();
        failed = o < 0 || b < 0;
        ours.push_back(o);
        baseline.push_back(b);
        ratios.push_back(o / b);
    }
    if (failed) {
        std::fprintf(stderr, "pinned post benchmark: a post failed\n");
        return 1;
    }
    std::printf("sequential pinned posts of a message form through the poster: %.1f posts/s (%.1f ms each); "
                "bare TLS socket, one write, TCP_NODELAY: %.1f posts/s (%.1f ms each); ratio %.2f "
                "(wall clock, median of %d rounds of %d)\n",
                bench::median(ours), 1000.0 / bench::median(ours), bench::median(baseline),
                1000.0 / bench::median(baseline), bench::median(ratios), rounds, postsPerRound);
    return 0;
}
