#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

// The server's TLS identity. Either made here, a root authority that signs
// an intermediate that signs the server certificate (for 127.0.0.1 and
// localhost), or read from given PEM files. The chain the server presents
// is the server certificate followed by the intermediate.
struct TestCertificates {
    QList<QSslCertificate> chain;
    QSslKey key;
    QSslCertificate root;

    // Writes ca.pem, intermediate.pem, server.pem and server-key.pem into the
    // directory; the server's certificate names 127.0.0.1, localhost and the
    // listening address. Empty result on failure, with the reason in *error.
    static TestCertificates create(const QString &directory, const QHostAddress &address, QString *error);
    static TestCertificates load(const QString &chainFile, const QString &keyFile, const QString &caFile,
                                 QString *error);
};
