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
    // The document of a sealed file; false, with *error set, when the
    // passphrase does not open it or what it holds cannot be used.
    static bool open(const QByteArray &file, const QString &passphrase, QJsonObject *document, QString *error);
    // The checks alone, on an opened document.
    static bool check(const QJsonObject &document, QString *error);
    // A host name, optionally with a port: no scheme, path or user part
    // that could change where requests go.
    static bool isServiceHost(const QString &host);
};
