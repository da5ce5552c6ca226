#pragma once

// A person at the identity provider's sign-in page, without a window: it
// opens the page, fills in the name and password form the way a browser
// posts it, keeps the provider's cookies, and follows the provider's
// redirects until the program's redirect address is reached.

#include <QNetworkAccessManager>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

namespace nettest {

class ProviderPageClient
{
public:
    explicit ProviderPageClient(const QSslCertificate &authority);

    // The redirect address reached; empty with error() otherwise. A page
    // that asks for a name again after the form was sent ends the walk.
    QUrl signIn(const QUrl &start, const QString &redirect, const QString &name, const QString &password);
    QString error() const { return m_error; }
    // The page text last seen.
    QString lastPage() const { return m_lastPage; }

private:
    QNetworkReply *send(const QUrl &url, const QByteArray *form);

    QNetworkAccessManager m_manager;
    QSslCertificate m_authority;
    QString m_error;
    QString m_lastPage;
};

} // namespace nettest
