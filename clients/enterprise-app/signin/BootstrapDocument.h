#pragma once

// The organisation's bootstrap file for an on-premises network: a JSON
// document sealed with a passphrase the administrator hands out with it.
// It names the server, the certificates it is pinned to, the keys
// registrations are sealed to and the network's registration token. Its
// contents are outside input: opened and checked here before anything of
// it is applied or stored.

#include <QJsonObject>
#include <QString>

class BootstrapDocument
{
public:
    // The text a sealed file holds; empty when the passphrase does not open
    // it. Slow by design (its key is stretched): any thread.
    static QString unseal(const QByteArray &file, const QString &passphrase);
    // The document of an unsealed text; false, with *error set, when the
    // file did not open or what it holds cannot be used.
    static bool read(QString text, QJsonObject *document, QString *error);
    // The checks alone, on an opened document.
    static bool check(const QJsonObject &document, QString *error);
    // A host name, optionally with a port: no scheme, path or user part
    // that could change where requests go.
    static bool isServiceHost(const QString &host);
};
