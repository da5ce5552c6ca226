#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// The session helpers a request context (or the compose context) uses: the
// identity object of its payloads and the server-session seal of the text it
// posts and of the reply it reads. Everything goes through the core
// library's active session; nothing here keeps key material.
class ZemvoServerAPI
{
public:
    // Outcome of the last call: 0 success, 1 the core library failed, 2 empty
    // input, 3 no active session (the session codec's own values).
    enum Status { Success = 0, CoreFailed = 1, EmptyInput = 2, NoSession = 3 };

    // Plain form: "uname", "appid", "devid"; server form: "zemvoHash",
    // "appID", "srvCommID"; both add "ctr" when the session has a correlation
    // id. Empty without an active session.
    QJsonObject activeSessionIdentityJson(bool serverForm = false);
    // Base64 of the client-to-server session envelope of the UTF-8 text.
    QString encryptServerSessionString(const QString &text);
    // The UTF-8 text of a raw server-to-client session envelope; empty when
    // it does not open.
    QString decryptServerSessionString(const QByteArray &envelope);
    // The active session's application id; empty without a session.
    QString activeSessionAppId();

    // Registration mode: the JSON text sealed for the server without a
    // session (the core library's handshake envelope). All four texts are set
    // on success; replyKey is the secret that opens the reply.
    struct RegistrationPayload {
        QString payload;
        QString payloadId;
        QString requestJson;
        QString replyKey;
    };
    static bool encryptServerRegistration(const QString &json, RegistrationPayload &sealed);
    // The reply text of a raw registration reply; empty when it does not open.
    static QString decryptServerRegistration(const QByteArray &reply, const QString &replyKey);

    // A bare API status: the decimal text of the reply through the core
    // library (stringFromResult, zemvoStatusFromString); anything that is not
    // a decimal number reads as -2 (status unknown). Callers decide which
    // replies are bare (most: at most two bytes).
    static int statusFromBareReply(const QByteArray &reply);

    int serverApiStatus() const { return m_serverApiStatus; }

protected:
    int32_t m_serverApiStatus = Success;
};
