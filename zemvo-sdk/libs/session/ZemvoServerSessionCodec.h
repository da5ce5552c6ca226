#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// Seals texts of a request payload with the key the core library agreed with
// the server at login, and opens the server's sealed answers. One codec
// belongs to one request context; it is not shared between threads. It
// reaches the active core session on every call, so a codec that outlives
// the session only reports status 3.
class ZemvoServerSessionCodec
{
public:
    enum Status { Success = 0, LibraryFailed = 1, EmptyInput = 2, NoSession = 3 };

    // Base64 of the sealed UTF-8 bytes; empty on failure (see status()).
    QString encryptServerSessionString(const QString &text);
    // The text of a sealed answer given as raw envelope bytes; empty on
    // failure, and for a replayed, reflected or altered envelope.
    QString decryptServerSessionString(const QByteArray &data);
    // The signed-in session's app id.
    static QString appIdFromSession();
    // The identity values of the session context: server ID hash, app id,
    // device id and correlation id, under the server's or the local keys.
    static QJsonObject activeSessionIdentityJson(bool serverForm);

    int status() const { return m_status; }
    // 0 on success, 9 when the library failed, -2 for empty input or no
    // session: what the directory requests report as their API status.
    int apiResult() const;

private:
    int m_status = Success;
};
