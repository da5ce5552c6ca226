#pragma once

// The token request of an authorization-code sign-in: the code, its PKCE
// verifier and the client's credentials go to the provider's token
// endpoint over HTTPS, checked against the system trust store; the answer's
// three tokens come back in `finished`. Tokens and credentials are wiped
// when the exchange goes. GUI thread.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

class OidcTokenExchange : public QObject
{
    Q_OBJECT
public:
    struct Form {
        QString tokenEndpoint;
        QString code;
        QByteArray verifier;
        QString redirect;
        QString clientId;
        QByteArray clientSecret;
    };

    explicit OidcTokenExchange(QObject *parent = nullptr);
    ~OidcTokenExchange() override;

    void start(const Form &form, int timeoutMs);

    QString accessToken;
    QString refreshToken;
    QString idToken;

signals:
    // error: empty when the three tokens came.
    void finished(const QString &error);

private:
    void replied();

    QNetworkAccessManager *m_manager = nullptr;
    QPointer<QNetworkReply> m_reply;
};
