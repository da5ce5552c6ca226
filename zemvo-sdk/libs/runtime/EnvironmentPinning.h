#pragma once

// Certificate pinning of the connections to the messaging server: the
// switch, the pinned certificates and the checks made with them. Only the
// enterprise edition pins. Not locked itself: EnvironmentMgr keeps it under
// its lock and copies out what a check needs before checking.

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>

class EnvironmentPinning
{
public:
    explicit EnvironmentPinning(bool enterprise) : m_enterprise(enterprise) {}

    bool isEnterprise() const { return m_enterprise; }
    // The switch as stored (on by default); it takes effect in the
    // enterprise edition only.
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }

    QList<QSslCertificate> certificates() const { return m_certificates; }
    void setCertificates(const QList<QSslCertificate> &certificates) { m_certificates = certificates; }
    void clearCertificates() { m_certificates.clear(); }
    // Pins the certificates given as PEM or bare base64 texts (`tag` names
    // their source in the log); nothing changes unless pinning is on.
    void load(const QStringList &texts, const QString &tag);

    // Whether a connection is held to the pinned certificates.
    bool applies(bool bypass) const;
    // What a connection trusts: the pinned certificates where pinning
    // applies, else the system's authorities. Those are left to Qt, which
    // looks up the one a handshake needs in the system's hashed CA folder;
    // reading the whole folder (tens of milliseconds of OpenSSL 3 decoders)
    // stood on the task worker's sign-in, before the login post.
    QSslConfiguration sslConfiguration(bool bypass) const;
    // Whether the chain a server showed holds a pinned key; a chain that
    // shows nothing proves nothing. A mismatch logs both chains' keys.
    static bool chainShowsPin(const QList<QSslCertificate> &peerChain, const QList<QSslCertificate> &pinned);

private:
    const bool m_enterprise;
    bool m_enabled = true;
    QList<QSslCertificate> m_certificates;
};
