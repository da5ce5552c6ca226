#include "ModalMessageCallbackWrapper.h"

ModalMessageCallbackWrapper::ModalMessageCallbackWrapper(std::function<void(int)> callback)
    : QObject(nullptr)
    , m_callback(std::move(callback))
{
}

// A second call before the deferred delete has run does nothing: a box
// answers once.
void ModalMessageCallbackWrapper::msgBoxCallback(int buttonIndex)
{
    if (m_answered)
        return;
    m_answered = true;
    if (m_callback)
        m_callback(buttonIndex);
    deleteLater();
}
