#pragma once

#include "ZemvoRequestContext.h"

#include <memory>

class Contact;
namespace ZemvoCore {
class ZemvoUser;
}

// Asks the server which users one e-mail address or phone number names
// ("/getXUsers.php"); the contact manager makes the query text and reads the
// answer into `users` (listed rows, not owned).
class ZemvoContactValidateContext : public ZemvoRequestContext
{
    Q_OBJECT
public:
    ZemvoContactValidateContext(const QString &value, bool isEmail, int requestId);
    ~ZemvoContactValidateContext() override;

    ZemvoHttpRequest *makeRequest() override;
    void processResponse() override;
    bool processError() override;

    std::unique_ptr<Contact> contact;
    QList<ZemvoCore::ZemvoUser *> users;

signals:
    void signalRequestCompleted(ZemvoContactValidateContext *context);
};
