#pragma once

#include "ZemvoRequestContext.h"

// Invites one address, or a list of addresses with a result per address.
class ZemvoUserInviteContext : public ZemvoRequestContext
{
    Q_OBJECT
public:
    struct InviteResult {
        QString email;
        bool success = false;
        bool alreadyExists = false;
    };

    ZemvoUserInviteContext(const QString &email, int requestId);
    ZemvoUserInviteContext(const QStringList &emails, int requestId);

    ZemvoHttpRequest *makeRequest() override;
    void processResponse() override;
    bool processError() override;
    bool fillRequestJson(QJsonObject &json) override;
    bool processResponseJson(QJsonObject &json) override;
    bool processResponseArray(QJsonArray &array) override;

    QString email;
    QStringList emails;
    QList<InviteResult> results;

signals:
    void signalRequestCompleted(ZemvoUserInviteContext *context);
};
