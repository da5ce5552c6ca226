#pragma once

// The setter rule of the QML-facing objects: an equal value does nothing;
// a different one is stored and its change signal emitted. True when it
// changed.
template <typename Owner, typename T, typename Signal>
bool storeAndNotify(Owner *owner, T &member, const T &value, Signal signal)
{
    if (member == value)
        return false;
    member = value;
    emit(owner->*signal)();
    return true;
}
