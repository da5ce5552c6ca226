#pragma once

#include <QQuickItem>

// The checked state of the switch widget.
class SwitchState : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(bool checked READ checked WRITE setChecked NOTIFY checkedChanged)
public:
    using QQuickItem::QQuickItem;

    bool checked() const { return m_checked; }
    void setChecked(bool checked);
    // Inverts the state and always announces it.
    Q_INVOKABLE void toggle();

signals:
    void checkedChanged();

private:
    bool m_checked = false;
};
