#include "ZemvoServiceBase.h"

#include "ZemvoWallClock.h"

void registerZemvoServiceStateMetaType()
{
    qRegisterMetaType<ZemvoServiceState>("ZemvoServiceState");
}

// The derived constructor sets the starting state; both fields start from
// defined values so that nothing reads them indeterminate before it does.
ZemvoServiceBase::ZemvoServiceBase(QObject *parent)
    : QObject(parent), m_leftLoggedInTime(0), m_serviceState(ZemvoServiceStates::Constructed)
{
}

ZemvoServiceBase::~ZemvoServiceBase() = default;

void ZemvoServiceBase::setServiceState(ZemvoServiceState state)
{
    if (state == ZemvoServiceStates::LoggedIn)
        m_leftLoggedInTime = 0;
    else if (m_leftLoggedInTime == 0)
        m_leftLoggedInTime = ZemvoWallClock::seconds();
    m_serviceState = state;
}
