#pragma once

#include "ZemvoRequestContext.h"

// ATO UPDATE: tells the server's account-takeover protection about this
// device: asks for a code, blocks the adding of a device, or asks for
// verification by e-mail. The account-takeover flow creates one per action.
class ZemvoAccountTakeoverUpdateRequest : public ZemvoRequestContext
{
    Q_OBJECT
public:
    enum Mode { GenerateCode = 0, BlockAddDevice = 1, VerifyByEmail = 2 };

    ZemvoAccountTakeoverUpdateRequest(int mode, const QString &userName = QString(),
                                      const QString &deviceId = QString());

    bool fillRequestJson(QJsonObject &json) override;
    ZemvoHttpRequest *makeRequest() override;
    void processResponse() override;
    bool processError() override;

    int mode = GenerateCode;
    QString userName;
    QString deviceId;

signals:
    void signalRequestCompleted(ZemvoAccountTakeoverUpdateRequest *context);

private:
    bool readStatus();
};
