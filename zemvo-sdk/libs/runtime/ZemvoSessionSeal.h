#pragma once

#include <QByteArray>
#include <QString>

// The one Qt wrapper of the active core session's local seal: values sealed
// with its storage key, secure aliases and the session's own ids. Every
// status is the core library's (1 success); results are empty on failure.
class ZemvoSessionSeal
{
public:
    static QByteArray sealBytes(const QByteArray &plain, int *status = nullptr);
    static QByteArray openBytes(const QByteArray &sealed, int *status = nullptr);
    static QByteArray sealString(const QString &text, int *status = nullptr);
    static QString openString(const QByteArray &sealed, int *status = nullptr);
    // The sealed number, or the fallback when it does not open.
    static qint32 openNumber(const QByteArray &sealed, qint32 fallback, int *status = nullptr);
    static QString secureAlias(const QString &userID, int *status = nullptr);
    static QString updatedSecureAlias(const QString &newID, const QString &serverIDHash);
    // The signed-in session's app id and user name (empty when signed out).
    static QString sessionAppID();
    static QString sessionUserName();
};
