#include "ZemvoServiceBase.h"

#include "ZemvoWallClock.h"

void registerZemvoServiceStateMetaType()
{
    qRegisterMetaType<ZemvoServiceState>("ZemvoServiceState");
}

// The fields are deliberately left for the derived constructor, which knows
// its starting state; they are set to defined values there.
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
