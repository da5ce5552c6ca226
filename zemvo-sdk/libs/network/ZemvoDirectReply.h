#pragma once

#include <QNetworkReply>
#include <QSslConfiguration>

#include <utility>

class ZemvoHttpAnswerParser;

// The reply of a post that ZemvoDirectPool writes itself. It behaves as the
// access manager's own replies do for its users: the encrypted and sslErrors
// signals before any request byte leaves, the status and reason attributes,
// the answer's header fields, errors for failed connections and for 4xx and
// 5xx answers as Qt names them, abort() as a cancel, finished() once.
class ZemvoDirectReply : public QNetworkReply
{
    Q_OBJECT
public:
    ZemvoDirectReply(const QNetworkRequest &request, const QByteArray &message, QObject *parent);

    // The whole request (head and body), written at once.
    const QByteArray &message() const { return m_message; }

    // Called by the connection that carries the reply.
    // TLS is up: tells the listeners, who may abort; false when they did.
    bool connectionEncrypted(const QSslConfiguration &configuration);
    void handshakeErrors(const QList<QSslError> &errors);
    void answered(const ZemvoHttpAnswerParser &answer, const QSslConfiguration &configuration);
    void failed(QNetworkReply::NetworkError error, const QString &text);

    // Set on a reply whose request was written and whose connection closed
    // before any answer byte: the server may have acted on the post.
    static constexpr const char *answerLostProperty = "zemvoAnswerLost";
    void markAnswerLost() { setProperty(answerLostProperty, true); }

    // A post whose kept-alive connection closed before it was written goes
    // once more on a fresh connection: true the first time.
    bool takeRetry() { return !std::exchange(m_retried, true); }
    bool wasRetried() const { return m_retried; }

    void abort() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }

signals:
    // The reply no longer wants its connection (aborted while carried).
    void abandoned(ZemvoDirectReply *reply);

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    void sslConfigurationImplementation(QSslConfiguration &configuration) const override;

private:
    void takeFields(const QList<QPair<QByteArray, QByteArray>> &fields);
    void saveCookies();
    void finish();

    QByteArray m_message;
    QByteArray m_body;
    qint64 m_read = 0;
    QSslConfiguration m_tls;
    bool m_retried = false;
};
