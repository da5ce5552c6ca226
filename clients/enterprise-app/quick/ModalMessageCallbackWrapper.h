#pragma once

#include <QObject>

#include <functional>

// The answer path of a message box: QML keeps the wrapper in the box and
// calls msgBoxCallback with the index of the pressed button when the box
// closes. The wrapper answers at most once and then deletes itself. It is
// made without a parent; a box closed without an answer leaves it alive.
class ModalMessageCallbackWrapper : public QObject
{
    Q_OBJECT
public:
    explicit ModalMessageCallbackWrapper(std::function<void(int)> callback);

public slots:
    void msgBoxCallback(int buttonIndex);

private:
    std::function<void(int)> m_callback;
    bool m_answered = false;
};

Q_DECLARE_METATYPE(ModalMessageCallbackWrapper *)
