/*
 * Setting the value it already has stays silent, which ends QML binding loops.
 */
#include "SwitchState.h"

void SwitchState::setChecked(bool checked)
{
    if (m_checked == checked)
        return;
    m_checked = checked;
    emit checkedChanged();
}

void SwitchState::toggle()
{
    m_checked = !m_checked;
    emit checkedChanged();
}
