#pragma once

#include "ZemvoServiceState.h"

#include <QObject>

// Base of the push-channel service: its state and the moment it last left the
// logged-in state. Neither field is locked here; the owner's lock covers them.
class ZemvoServiceBase : public QObject
{
    Q_OBJECT

public:
    explicit ZemvoServiceBase(QObject *parent = nullptr);
    ~ZemvoServiceBase() override;

    // Connects the service to other services' signals once all of them exist.
    virtual void connectServices() = 0;

    // With LoggedIn the left-logged-in time becomes 0; with any other state it
    // records the current time, but only when it is still 0.
    void setServiceState(ZemvoServiceState state);

    ZemvoServiceState serviceState() const { return m_serviceState; }
    qint64 leftLoggedInTime() const { return m_leftLoggedInTime; }

protected:
    // Derived constructors set both fields; the base sets neither.
    qint64 m_leftLoggedInTime;
    ZemvoServiceState m_serviceState;
};
