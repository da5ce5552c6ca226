/*
 * Both slots go through takeAnswer, so whichever one QML calls first settles the box and a later
 * call to either does nothing.
 */
#include "ModalMessageCallbackWrapper.h"

ModalMessageCallbackWrapper::ModalMessageCallbackWrapper(std::function<void(int)> callback,
                                                         std::function<void()> dismissed)
    : QObject(nullptr)
    , m_callback(std::move(callback))
    , m_dismissed(std::move(dismissed))
{
}

// A second call before the deferred delete has run does nothing: a box
// answers once.
bool ModalMessageCallbackWrapper::takeAnswer()
{
    if (m_answered)
        return false;
    m_answered = true;
    // Deletion waits for the event loop, so the members are still valid when the calling slot goes
    // on to run its callback.
    deleteLater();
    return true;
}

void ModalMessageCallbackWrapper::msgBoxCallback(int buttonIndex)
{
    if (takeAnswer() && m_callback)
        m_callback(buttonIndex);
}

void ModalMessageCallbackWrapper::msgBoxDismissed()
{
    if (!takeAnswer())
        return;
    if (m_dismissed)
        m_dismissed();
    else if (m_callback)
        m_callback(0);
}
