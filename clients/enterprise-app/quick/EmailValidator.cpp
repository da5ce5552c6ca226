#include "EmailValidator.h"

#include "EnvironmentMgr.h"
#include "ZemvoAddressChecks.h"

#include <QRegularExpression>

EmailValidator::EmailValidator(QQuickItem *parent) : QQuickItem(parent) {}

void EmailValidator::setEmail(const QString &email)
{
    if (email == m_email)
        return;
    m_email = email;
    const bool valid = check(email);
    if (valid != m_valid) {
        m_valid = valid;
        emit validChanged();
    }
    emit emailChanged();
}

// The address check trims; a user name is matched as typed, anywhere in
// the text unless the network's rule anchors itself. A rule that does not
// compile accepts nothing.
bool EmailValidator::check(const QString &text) const
{
    const EnvironmentMgr *environment = EnvironmentMgr::instance();
    if (!environment)
        return false;
    if (environment->emailAsUserIdMode() || m_forceEmailCheck)
        return isValidEmailAddress(text);
    const QRegularExpression rule(environment->userNameRules());
    return rule.isValid() && rule.match(text).hasMatch();
}
