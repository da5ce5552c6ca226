#pragma once

#include <QQuickItem>

// The kinds of pending user actions, read by QML as
// ZemvoUserStatusAction.USER_INACTIVE and so on.
class ZemvoUserStatusAction : public QQuickItem
{
    Q_OBJECT
public:
    enum Mode {
        USER_INACTIVE = 0,
        USER_UNVERIFIED = 1,
        USER_NETWORK_CHANGE = 2,
    };
    Q_ENUM(Mode)

    using QQuickItem::QQuickItem;
};
