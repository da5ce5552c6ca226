#pragma once

#include <QString>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QObject;
class QSslCertificate;
class QSslError;
class ZemvoHttpRequest;
class ZemvoNAM;
class ZemvoNetworkRequest;
class ZemvoRequestContext;

// Everything a worker does around a pinned post, in one place: the access
// manager (the proxy of the task scheduling, the TLS error log), the two
// request templates (the network's pinned trust, and the system's for
// requests outside the server's pinning), the pin check on the encrypted
// signal before any request byte leaves, and the check again when a reply
// that rode on an earlier connection finishes. The send and download
// workers own one each; the task worker, whose templates differ by request
// kind, uses the check and the log, and gives a request with pins of its
// own an access manager of its own (see ZemvoTaskThread).
//
// Lives on the thread of its owner; the access manager is a child of the
// owner and moves with it.
class ZemvoPinnedPoster
{
public:
    // The label names the worker in the log ("SEND", "MESSAGE DOWNLOAD").
    ZemvoPinnedPoster(QObject *owner, const QString &label);
    ~ZemvoPinnedPoster();
    ZemvoPinnedPoster(const ZemvoPinnedPoster &) = delete;
    ZemvoPinnedPoster &operator=(const ZemvoPinnedPoster &) = delete;

    // A new access manager and templates for url; the old manager goes by a
    // deferred delete, its replies with it. The owner connects the new
    // manager's finished signal.
    ZemvoNAM *resetNetwork(const QUrl &url);
    // Deferred delete of the access manager (none afterwards).
    void dropNetwork();
    // Deletes the access manager and its replies now.
    void closeNetwork();
    ZemvoNAM *accessManager() const { return m_manager; }

    // Posts body for context from the template its trust asks for, with the
    // pin check armed; null without an access manager.
    QNetworkReply *post(ZemvoRequestContext *context, ZemvoHttpRequest *body);

    // True when the finished reply's chain was refused: aborted by the
    // early check, or, for a reply that saw no encrypted signal, failing
    // the check now.
    bool refusedAtFinish(const ZemvoRequestContext *context, QNetworkReply *reply) const;

    // The pieces the task worker shares.
    // An access manager child of owner, with the task scheduling's proxy and
    // the TLS error log.
    static ZemvoNAM *makeAccessManager(QObject *owner, const QString &label);
    static void logTlsErrors(QNetworkAccessManager *manager, const QString &label);
    // The errors of a failed handshake as one line of the log.
    static QString tlsErrorText(const QList<QSslError> &errors);
    static void armPinCheck(ZemvoRequestContext *context, QNetworkReply *reply, const QString &label);
    static bool refusedAtFinish(const ZemvoRequestContext *context, QNetworkReply *reply, const QString &label);
    // The request's own pins when it has them, else the network's (which
    // an external request bypasses); the failure is logged.
    static bool pinsHold(const ZemvoRequestContext *context, QNetworkReply *reply, const QString &label);
    // The network's pins (bypassed for an external request) over the peer's
    // chain as validated against the pinned anchors; no log. Without an
    // environment there is nothing to pin to.
    static bool networkPinsHold(const QList<QSslCertificate> &chain, bool bypass);

private:
    QObject *m_owner;
    QString m_label;
    ZemvoNAM *m_manager = nullptr; // child of the owner
    std::unique_ptr<ZemvoNetworkRequest> m_pinnedRequest;
    std::unique_ptr<ZemvoNetworkRequest> m_systemRequest;
};
