#pragma once

#include "ZemvoUserValidationBase.h"

#include <QStringList>

// Looks users up by user ID (search type 0) or by the salted hash of a name
// (any other type); a found user the client did not know is created. A
// failed search is not retried. The owner deletes it after the signal.
class ZemvoUserValidateSearch : public ZemvoUserValidationBase
{
    Q_OBJECT
public:
    ZemvoUserValidateSearch(int searchType, const QString &userId, int requestId);

    ZemvoHttpRequest *makeRequest() override;
    void processResponse() override;
    bool processError() override;
    void addValidationTargets(QJsonObject &json, const QString &appId) override;
    void postProcessResults() override;

    int searchType = 0;
    QString searchName;
    QStringList searchNames;

signals:
    void signalRequestCompleted(ZemvoUserValidateSearch *context);

private:
    QJsonObject targetFor(const QString &name);
};
