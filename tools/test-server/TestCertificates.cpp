/*
 * Supplies the server's TLS chain, either freshly made or read from files. Making it runs from the
 * top down: a self-signed root signs an intermediate, which signs the server certificate, so each
 * issuer must be complete before the next step. The results are written as PEM files and also
 * returned as Qt objects. Failures are reported through the error string; a failed creation
 * returns an empty result, but a failed load may return a partly filled one.
 */
#include "TestCertificates.h"

#include <QFile>

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <memory>

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

// Null when generation fails; create checks all three keys before it uses them.
Key newKey()
{
    return Key(EVP_EC_gen("P-256"), EVP_PKEY_free);
}

void addExtension(X509 *cert, X509 *issuer, int nid, const char *value)
{
    // The value is in OpenSSL's configuration syntax. The context names issuer and subject, from
    // which "hash" and "keyid" are worked out; no configuration database is needed.
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    if (X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value)) {
        X509_add_ext(cert, ext, -1);
        // X509_add_ext stores its own copy, so this one is still ours to free.
        X509_EXTENSION_free(ext);
    }
}

// Signs a certificate for `key` with `issuerKey` (self-signed when issuer is
// null). Authorities get CA:TRUE, the server its names.
Cert makeCertificate(const char *commonName, EVP_PKEY *key, X509 *issuer, EVP_PKEY *issuerKey, bool authority,
                     const QByteArray &altNames = QByteArray())
{
    Cert cert(X509_new(), X509_free);
    // The version counts from zero: 2 means X.509 v3, which extensions require.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // Clears the top bit, so 0xff becomes 0x7f and the serial is a positive number that fits in 16
    // bytes.
    serial[0] &= 0x7f;
    BIGNUM *number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get()));
    BN_free(number);
    // Starting an hour back lets a client whose clock runs slightly behind accept the certificate.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600L * 24 * 365);
    // Points into the certificate: the entries added below change it in place, and it must not be
    // freed.
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("Zemvo Test"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(commonName), -1, -1, 0);
    // For a self-signed certificate this copies the subject, so both name entries must be in place
    // by now.
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
    X509_set_pubkey(cert.get(), key);
    X509 *issuerCert = issuer ? issuer : cert.get();
    // Needs the public key set above, and must come before the authority identifier: the root is
    // its own issuer, and "keyid:always" reads the identifier added here.
    addExtension(cert.get(), issuerCert, NID_subject_key_identifier, "hash");
    addExtension(cert.get(), issuerCert, NID_authority_key_identifier, "keyid:always");
    if (authority) {
        addExtension(cert.get(), issuerCert, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert.get(), issuerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(cert.get(), issuerCert, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), issuerCert, NID_subject_alt_name, altNames.constData());
        addExtension(cert.get(), issuerCert, NID_ext_key_usage, "serverAuth");
    }
    // Comes last because the signature covers every field and extension set above.
    X509_sign(cert.get(), issuerKey, EVP_sha256());
    return cert;
}

QByteArray certPem(X509 *cert)
{
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char *data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    // data points into the BIO's own buffer, so the bytes are copied before BIO_free.
    QByteArray pem(data, int(length));
    BIO_free(bio);
    return pem;
}

QByteArray keyPem(EVP_PKEY *key)
{
    BIO *bio = BIO_new(BIO_s_mem());
    // No cipher and no passphrase: the key is written in the clear, so the file's permissions have
    // to protect it.
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char *data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    QByteArray pem(data, int(length));
    BIO_free(bio);
    return pem;
}

bool writeFile(const QString &path, const QByteArray &bytes, bool secret)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Narrowed to the owner before the key bytes are written, not after. A short write makes the
    // function return false.
    if (secret)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return file.write(bytes) == bytes.size();
}

// A file that can't be opened gives the same empty array as an empty file; load finds out when the
// parsed chain or key is empty.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}

TestCertificates TestCertificates::create(const QString &directory, const QHostAddress &address, QString *error)
{
    Key rootKey = newKey(), intermediateKey = newKey(), serverKey = newKey();
    if (!rootKey || !intermediateKey || !serverKey) {
        *error = QStringLiteral("key generation failed");
        return TestCertificates();
    }
    Cert root = makeCertificate("Zemvo Test Root CA", rootKey.get(), nullptr, rootKey.get(), true);
    Cert intermediate = makeCertificate("Zemvo Test Intermediate CA", intermediateKey.get(), root.get(),
                                        rootKey.get(), true);
    QByteArray altNames = "IP:127.0.0.1,DNS:localhost";
    if (address != QHostAddress(QHostAddress::LocalHost))
        altNames += ",IP:" + address.toString().toLatin1();
    Cert server = makeCertificate("127.0.0.1", serverKey.get(), intermediate.get(), intermediateKey.get(), false,
                                  altNames);
    const QByteArray rootPem = certPem(root.get()), intermediatePem = certPem(intermediate.get()),
                     serverPem = certPem(server.get()), serverKeyPem = keyPem(serverKey.get());
    // server.pem holds the server certificate first and its issuer after it, the order TLS sends
    // them in. The root is only in ca.pem, for clients to trust. Writing stops at the first
    // failure, and files already written stay.
    if (!writeFile(directory + "/ca.pem", rootPem, false) || !writeFile(directory + "/intermediate.pem", intermediatePem, false)
        || !writeFile(directory + "/server.pem", serverPem + intermediatePem, false)
        || !writeFile(directory + "/server-key.pem", serverKeyPem, true)) {
        *error = QStringLiteral("cannot write the certificates into ") + directory;
        return TestCertificates();
    }
    TestCertificates result;
    result.chain = QList<QSslCertificate>() << QSslCertificate(serverPem, QSsl::Pem)
                                         << QSslCertificate(intermediatePem, QSsl::Pem);
    result.key = QSslKey(serverKeyPem, QSsl::Ec);
    result.root = QSslCertificate(rootPem, QSsl::Pem);
    return result;
}

TestCertificates TestCertificates::load(const QString &chainFile, const QString &keyFile, const QString &caFile,
                                        QString *error)
{
    TestCertificates result;
    result.chain = QSslCertificate::fromData(readFile(chainFile), QSsl::Pem);
    const QByteArray keyBytes = readFile(keyFile);
    // QSslKey must be told the algorithm, so EC is tried first and RSA when that gives a null key.
    result.key = QSslKey(keyBytes, QSsl::Ec);
    if (result.key.isNull())
        result.key = QSslKey(keyBytes, QSsl::Rsa);
    if (!caFile.isEmpty())
        result.root = QSslCertificate(readFile(caFile), QSsl::Pem);
    // A missing root is no error here, as the CA file is optional.
    if (result.chain.isEmpty() || result.key.isNull())
        *error = QStringLiteral("cannot read the certificate chain or key");
    return result;
}
