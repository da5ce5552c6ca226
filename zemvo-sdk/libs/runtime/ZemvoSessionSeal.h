#pragma once

#include "ZemvoSealSite.h"

#include <QByteArray>
#include <QString>

// The one Qt wrapper of the active core session's local seal: values sealed
// with its storage key for one site (table, column, row), secure aliases and
// the session's own ids. Every status is the core library's (1 success; -19
// for a value that does not open at this site); results are empty on failure.
class ZemvoSessionSeal
{
public:
    static QByteArray sealBytes(const ZemvoSealSite &site, const QByteArray &plain, int *status = nullptr);
    static QByteArray openBytes(const ZemvoSealSite &site, const QByteArray &sealed, int *status = nullptr);
    static QByteArray sealString(const ZemvoSealSite &site, const QString &text, int *status = nullptr);
    static QString openString(const ZemvoSealSite &site, const QByteArray &sealed, int *status = nullptr);
    static QByteArray sealNumber(const ZemvoSealSite &site, qint64 value, int *status = nullptr);
    // The sealed number, or the fallback when it does not open.
    static qint32 openNumber(const ZemvoSealSite &site, const QByteArray &sealed, qint32 fallback,
                             int *status = nullptr);
    static QString secureAlias(const QString &userID, int *status = nullptr);
    static QString updatedSecureAlias(const QString &newID, const QString &serverIDHash);
    // The keys the store lists users and devices by: the session's keyed
    // hashes of a server ID hash and of an app id the server names (empty
    // without a session or for an empty value).
    static QString localUserHash(const QString &serverIdHash);
    static QString localAppHash(const QString &appId);
    // The signed-in session's app id and user name (empty when signed out).
    static QString sessionAppID();
    static QString sessionUserName();
};
