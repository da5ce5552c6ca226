#pragma once

#include "ZemvoDatabaseJob.h"
#include "ZemvoRequestType.h"
#include "ZemvoServerAPI.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <QVariant>

class QNetworkReply;
#include "ZemvoHttpRequest.h"
class ZemvoJobContext;
class ZemvoReplyTimeout;

// Base of every server request. The caller creates a context, connects to
// the subclass's signalRequestCompleted and hands it to the task service;
// the task worker calls the virtual operations on the task thread in a
// fixed order and feeds the reply or the failure back. Contexts carry no
// lock: fields are written on the task thread between hand-over and
// completion and read by the caller after the queued completion signal.
class ZemvoRequestContext : public QObject, public ZemvoServerAPI, public ZemvoDatabaseJob
{
    Q_OBJECT
public:
    ZemvoRequestContext(ZemvoRequestType requestType, int requestId,
                        ZemvoRequestType followUpType = ZemvoRequestType::None);
    ~ZemvoRequestContext() override;

    // ---- virtual operations, called on the task thread ----
    virtual bool checkPreconditions() { return true; }
    virtual ZemvoHttpRequest *makeRequest() = 0;
    virtual void processResponse() = 0;
    // False: the context took over (re-queued itself).
    virtual bool processError() { return true; }
    // Completes a request that is never sent, through processError, with a
    // failed status and the reason; releases it when it auto-deletes.
    void completeUnsent(const QString &text);
    // Completes a request whose answer will never come (its thread ended
    // while it was under way) the same way, and never retries it.
    void completeCutShort(const QString &text);
    virtual bool executeJob() { return true; }
    // On the database worker: a local job runs its executeJob.
    void runDatabaseJob() override;
    // A context with local steps between its requests (the login's
    // states): true when this hand-over was handled without a post.
    virtual bool runLocalStep() { return false; }
    virtual bool fillRequestJson(QJsonObject &) { return true; }
    virtual bool processResponseArray(QJsonArray &) { return true; }
    virtual bool processResponseJson(QJsonObject &) { return true; }

    bool encryptRequestPayload(bool sessionMode);
    bool processJsonResponse();
    void setReply(QNetworkReply *pendingReply);
    void attachBodyToReply();
    void readReply();

    // Per-request pins (texts in PEM or bare Base64 form).
    void setPinnedCertificates(const QStringList &texts);
    bool isPinned(const QList<QSslCertificate> &peerChain) const;
    QSslConfiguration applyPinnedCertificates(const QSslConfiguration &configuration) const;

    QVariant getArgument(int id) const;
    void setArgument(int id, const QVariant &value) { arguments.insert(id, value); }

    // The kind's display name, the text that begins its log lines.
    QString kindName() const { return requestTypeName(int(requestType)); }
    QString statusText() const;

    static QString requestTypeName(int type);
    static QString syncModeName(int mode);
    static QString socketStateName(int state);
    static QString loginStateName(int state);

    // Pinning is switched on: EnvironmentMgr's certPinning (false without
    // one).
    static bool isPinningSwitchedOn();

    ZemvoRequestType requestType;
    int requestId;
    QNetworkReply *reply = nullptr;
    bool preConnect = false;
    // Guarded: once posted the body is the reply's child and dies with it.
    QPointer<ZemvoHttpRequest> httpRequest;
    QByteArray data;
    QUrl url;
    ZemvoJobContext *parentJob = nullptr;
    int result = 1;
    int apiStatus = 0;
    QString resultText;
    int httpStatus = 0;
    int networkError = 0;
    QList<ZemvoRequestType> followUpTypes;
    QMap<int, QVariant> arguments;
    bool localJob = false;
    bool autoDelete = false;
    int delayMs = 0;
    QString responseKey;
    QString jsonSecure;
    QString jsonId;
    QString requestJson;
    bool externalRequest = false;
    QList<QSslCertificate> pinnedCerts;
    bool socketRequest = false;
    int timeoutMs = 0;
    ZemvoReplyTimeout *replyTimeout = nullptr;
    int retries = 3;
    // Set while the context waits on its deferral timer.
    bool awaitingTimer = false;
    // The request went out and the connection closed before any answer:
    // the server may have acted on it, so it is never sent again on its own.
    bool answerLost = false;

public slots:
    void slotProcessDeferredTask();

protected:
    // The body of every sealed request: a multipart body to the URL whose
    // first parts are the texts "json_secure" and "json_id", in that order;
    // it becomes the context's body, and a caller appends any further part
    // (a "blob") after them.
    ZemvoHttpRequest *makeSealedFormRequest(const QString &endpointUrl, const QString &secure, const QString &id);
    // The shared shape of small encrypted requests: that body with the
    // fillRequestJson payload sealed for the active session, or, before an
    // account exists, to the server's key; null when it cannot be sealed.
    ZemvoHttpRequest *makeSessionMultipartRequest(const QString &endpointUrl);
    ZemvoHttpRequest *makeRegistrationMultipartRequest(const QString &endpointUrl);
    // The shared reply shape: more than two bytes is sealed JSON, otherwise a
    // bare API status. True when the reply was consumed successfully.
    bool processEncryptedReply();
    // The retry convention of the subclasses that retry.
    bool retryAfterError();
    bool encryptRegistrationPayload(const QJsonObject &payload);
    // A request whose "json_secure" is a text the core library sealed for
    // the active session; "json_id" is the session's app id.
    ZemvoHttpRequest *makeSessionTextRequest(const QString &endpointUrl, const QString &text);
    // The server status of a reply read by a core-library reader: a reply
    // of one or two bytes is a bare status (the reader is not called, status
    // stays 1); anything else goes to the reader, which sets status.
    template <class Reader>
    int readCoreAnswer(Reader reader, qint32 &status)
    {
        status = 1;
        if (!data.isEmpty() && data.size() <= 2)
            return statusFromBareReply(data);
        return reader(data, status);
    }
    // Stores the core status in result; 1 logs ": Request succeeded.",
    // anything else sets resultText to its text and logs the failure.
    bool takeCoreStatus(int status);
    // True with an active core session; otherwise logs the kind's
    // ": Error, active session required.".
    bool requireActiveSession();
    // A reply of at most two bytes is a bare status: it becomes apiStatus,
    // a failure is logged and named in resultText. Longer replies leave the
    // outcome as it was.
    void takeBareStatusReply();

private:
    ZemvoHttpRequest *makePayloadRequest(const QString &endpointUrl, bool sessionMode);
    void completeFailed(const QString &text, const QString &logLine);

    // Set on the task thread once the reply owns the body; read by the
    // destructor after the completion has reached the caller.
    bool m_bodyPosted = false;
};
