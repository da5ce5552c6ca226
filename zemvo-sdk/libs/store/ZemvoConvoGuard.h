#pragma once

#include <QObject>
#include <QPointer>

namespace ZemvoCore {

class ZemvoConvo;

// The guard manager's object bound to one conversation; built and destroyed
// with it. The two flags belong to the guard manager.
class ZemvoConvoGuard : public QObject
{
    Q_OBJECT

public:
    explicit ZemvoConvoGuard(ZemvoConvo *convo);
    ~ZemvoConvoGuard() override;

    ZemvoConvo *convo() const { return m_convo; }

    bool firstFlag = false;
    bool secondFlag = true;

private:
    ZemvoConvo *m_convo;
    QPointer<QObject> m_weak; // released when the guard goes
};

} // namespace ZemvoCore
