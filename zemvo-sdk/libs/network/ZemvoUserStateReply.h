#pragma once

#include <QJsonObject>
#include <QString>

class ZemvoRequestContext;

// What the existence and new-user requests share: the "email" they send and
// the user state they read back.
class ZemvoUserStateReply
{
public:
    static void fillEmail(QJsonObject &json, const QString &email);
    enum Outcome { OutOfRange, NoCompany, Accepted };
    // Reads "userState" (0 to 2) and "companyId", with the kind's warning
    // for a state out of range (nothing stored) or a single sign-on state
    // without company (both stored).
    static Outcome read(const ZemvoRequestContext &context, const QJsonObject &json, int &userState,
                     QString &companyId);
};
