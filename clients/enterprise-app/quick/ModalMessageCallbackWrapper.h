#pragma once

#include <QObject>

#include <functional>

// The answer path of a message box: QML keeps the wrapper in the box and
// calls msgBoxCallback with the index of the pressed button, or
// msgBoxDismissed when the box was closed with Escape. The wrapper answers
// at most once and then deletes itself. A dismissal answers like the first
// button unless the box was given a dismissal of its own. It is made
// without a parent; a box closed without an answer leaves it alive.
class ModalMessageCallbackWrapper : public QObject
{
    Q_OBJECT
public:
    explicit ModalMessageCallbackWrapper(std::function<void(int)> callback,
                                         std::function<void()> dismissed = {});

public slots:
    void msgBoxCallback(int buttonIndex);
    void msgBoxDismissed();

private:
    bool takeAnswer();

    std::function<void(int)> m_callback;
    std::function<void()> m_dismissed;
    bool m_answered = false;
};

Q_DECLARE_METATYPE(ModalMessageCallbackWrapper *)
