#pragma once

#include <QQuickItem>

// Why a session ends or a login fails; QML reads the values as
// ZemvoLoginMode.LOGIN_NATIVE and so on ("import ZemvoLoginMode 1.0").
class ZemvoLoginMode : public QQuickItem
{
    Q_OBJECT
public:
    enum Mode {
        LOGIN_NATIVE = 0,
        LOGIN_SSO_KICKOUT = 1,
        LOGIN_SSO_EXPIRED = 2,
        LOGIN_SSO_MIGRATION = 3,
        LOGIN_RESET = 4,
        LOGIN_SSO_RESET = 5,
        LOGIN_AUTH_TOKEN_MISMATCH = 6,
    };
    Q_ENUM(Mode)

    using QQuickItem::QQuickItem;
};
