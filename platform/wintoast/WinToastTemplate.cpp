/*
 * Starts each template with three empty lines, so setTextField() can replace a line by its index.
 */
#include "WinToastTemplate.h"

namespace WinToastLib {

WinToastTemplate::WinToastTemplate(WinToastTemplateType type) : m_type(type), m_lines{QString(), QString(), QString()}
{
}

void WinToastTemplate::setTextField(const QString &text, TextField position)
{
    m_lines[int(position)] = text;
}

} // namespace WinToastLib
