#pragma once

#include "ZemvoRequestContext.h"
#include "ZemvoUserValidationResponseAndResult.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QHash>
#include <QSet>

#include <memory>

// Asks "/getUserInfo.php" for the devices of users and verifies them in the
// program: every device's identity chain is checked against the user's
// trusted signing key, and each verified device with an ephemeral key
// becomes an encryption node. The per-user results are processed on the
// shared thread pool and collected, in reply order, on the context's own
// thread, where the subclass's completion signal is emitted.
//
// After the signal: userNodes holds one node list per user in the reply
// (entries with the server's result code 27 removed), and
// resultsForUser(server ID hash) the user's verified devices.
class ZemvoUserValidationBase : public ZemvoRequestContext
{
    Q_OBJECT
public:
    ZemvoUserValidationBase(ZemvoRequestType type, int requestId);
    ~ZemvoUserValidationBase() override;

    bool checkPreconditions() override;
    virtual void addValidationTargets(QJsonObject &json, const QString &appId);
    // Ends the request and emits the subclass's signal.
    virtual void postProcessResults() {}

    QList<ZemvoCore::ZemvoApp *> &resultsForUser(const QString &serverIDHash);
    // Releases the nodes of every entry of the user (null: entries without
    // one).
    void deleteNodesForUser(ZemvoCore::ZemvoUser *user);
    // The reply's JSON array into records; false (records appended so far
    // kept) when the reply named a user that was not asked for.
    bool parseUserValidationResults(const QString &text, QList<ZemvoUserValidationResponseAndResult *> &out);

    int acceptKeyChange = 0;
    QList<ZemvoCore::ZemvoUser *> users;
    // Owned by the context (released with it); reply order.
    QList<ZemvoCore::ZemvoRecipientNodes *> userNodes;
    QList<ZemvoUserValidationResponseAndResult *> results;
    QMap<ZemvoCore::ZemvoUser *, QByteArray> knownKeys;
    QJsonObject validationJson;
    QString searchedId;
    QSet<QString> requestedUnames;

public slots:
    void postProcessUserValidationResultsSlot();

protected:
    // The request JSON common to searches and updates; targets come from
    // addValidationTargets.
    QJsonObject buildValidationJson();
    // Seals the JSON for the server session and builds the multipart
    // request; none (after the log line) when sealing fails.
    ZemvoHttpRequest *makeValidationRequest(const QString &errorSuffix);
    // Decrypts, parses and starts the per-user processing, or completes at
    // once for a bare status or an unreadable reply.
    void processValidationReply();
    // Logs the node lists with the "-vdump" switch.
    void dumpResults();

    // Server ID hash -> the user's verified devices.
    QHash<QString, std::shared_ptr<QList<ZemvoCore::ZemvoApp *>>> validatedApps;
    QFuture<ZemvoUserValidationResponseAndResult> resultFuture;
    QFutureWatcher<ZemvoUserValidationResponseAndResult> *resultWatcher = nullptr;

private:
    void watchThreadEnd();
    void endAtThreadEnd();
    void collectResults();
    void prune();
    void startPostProcessing();
    bool m_mapped = false;
    // Held from the reply until the results are collected.
    QMetaObject::Connection m_threadEnd;
    QStringList m_entryUnames; // the reply's user of each userNodes entry
    QList<std::shared_ptr<ZemvoCore::ZemvoRecipientNodes>> m_ownedNodes; // parallel to userNodes
};
