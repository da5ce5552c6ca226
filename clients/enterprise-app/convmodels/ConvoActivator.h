#pragma once

#include <QObject>
#include <QPointer>

class ConvoItem;

// What the conversation list asks of the active-conversation controller:
// which conversation is on screen, and the refresh and deactivation of its
// properties. The controller implements it; the list models only read it.
class ConvoActivator : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QPointer<ConvoItem> currentItem() const = 0;
    // The properties of the current conversation (unread mentions, ...)
    // are to be computed again.
    virtual void refreshConvoProperties() {}
    // The current conversation went away.
    virtual void deactivateAllConvos() {}

signals:
    void currentConvoChanged();
};
