/*
 * Turns typed digits and a unit into seconds and checks them against a range held in whole
 * seconds. The dialog passes the result of seconds() to error(), whose empty string means
 * accepted.
 */
#include "CustomTimeInput.h"

#include <limits>

namespace {

// Seconds in one unit; 0 marks an unknown unit, which seconds() turns into -1.
qint64 unitSeconds(int unit)
{
    switch (unit) {
    case CustomTimeInput::Days: return 86400;
    case CustomTimeInput::Hours: return 3600;
    case CustomTimeInput::Minutes: return 60;
    case CustomTimeInput::Seconds: return 1;
    default: return 0;
    }
}

} // namespace

void CustomTimeInput::setMinimum(int seconds)
{
    if (seconds == m_minimum)
        return;
    m_minimum = seconds;
    emit rangeChanged();
}

void CustomTimeInput::setMaximum(int seconds)
{
    if (seconds == m_maximum)
        return;
    m_maximum = seconds;
    emit rangeChanged();
}

QString CustomTimeInput::prompt() const
{
    return tr("Enter a time between %1 and %2").arg(m_minimum).arg(m_maximum);
}

qint64 CustomTimeInput::seconds(const QString &number, int unit) const
{
    const QString digits = number.trimmed();
    const qint64 factor = unitSeconds(unit);
    if (digits.isEmpty() || factor == 0)
        return -1;
    // Sized for the largest factor, so ceiling * factor fits a qint64 for every unit. Even with
    // factor 1 it lies far above any int, so error() reports the maximum.
    constexpr qint64 ceiling = std::numeric_limits<qint64>::max() / 86400;
    qint64 value = 0;
    for (const QChar c : digits) {
        // Compares with ASCII digits, so a sign, a decimal point or another script's digits give
        // -1. "90" in minutes counts 0, 9, 90 and returns 5400.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        // Past any maximum a dialog can have: stop counting, stay large.
        if (value > ceiling / 10)
            return ceiling * factor;
        value = value * 10 + (c.unicode() - '0');
    }
    return value * factor;
}

// Compares as qint64, so a huge value is not narrowed to int first. With a range of 5 to 60, both
// 5 and 60 pass and 61 gets the maximum text.
QString CustomTimeInput::error(qint64 seconds) const
{
    if (seconds < m_minimum)
        return tr("The minimum value is %1 seconds").arg(m_minimum);
    if (seconds > m_maximum)
        return tr("The maximum value is %1 seconds").arg(m_maximum);
    return QString();
}
