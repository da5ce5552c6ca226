#pragma once

#include <QByteArray>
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
    // directory. Empty result on failure, with the reason in *error.
    static TestCertificates create(const QString &directory, QString *error);
    static TestCertificates load(const QString &chainFile, const QString &keyFile, const QString &caFile,
                                 QString *error);
};
