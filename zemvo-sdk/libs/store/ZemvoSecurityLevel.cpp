#include "ZemvoSecurityLevel.h"

#include <QJsonObject>

namespace ZemvoCore {

ZemvoSecurityLevel::Values ZemvoSecurityLevel::Values::fromJson(const QJsonObject &object)
{
    Values values;
    values.level = object.value(QStringLiteral("level")).toInt();
    values.id = object.value(QStringLiteral("id")).toInt();
    values.label = object.value(QStringLiteral("label")).toString();
    values.textColor = object.value(QStringLiteral("textColor")).toString();
    values.bgColor = object.value(QStringLiteral("bgColor")).toString();
    return values;
}

bool ZemvoSecurityLevel::Values::operator==(const Values &other) const
{
    return level == other.level && id == other.id && label == other.label && textColor == other.textColor
           && bgColor == other.bgColor;
}

ZemvoSecurityLevel::ZemvoSecurityLevel(const Values &values)
    : QObject(nullptr)
    , m_values(values)
{
}

bool ZemvoSecurityLevel::update(const Values &values)
{
    bool changed = false;
    if (m_values.level != values.level) {
        m_values.level = values.level;
        emit signalLevelChanged();
        changed = true;
    }
    if (m_values.label != values.label) {
        m_values.label = values.label;
        emit signalLabelChanged();
        changed = true;
    }
    if (m_values.textColor != values.textColor) {
        m_values.textColor = values.textColor;
        emit signalTextColorChanged();
        changed = true;
    }
    if (m_values.bgColor != values.bgColor) {
        m_values.bgColor = values.bgColor;
        emit signalBgColorChanged();
        changed = true;
    }
    return changed;
}

QString ZemvoSecurityLevel::describe() const
{
    return QStringLiteral("(") + QString::number(m_values.level) + QStringLiteral(", ") + QString::number(m_values.id)
           + QStringLiteral(", ") + m_values.label + QStringLiteral(", ") + m_values.textColor
           + QStringLiteral(", ") + m_values.bgColor + QStringLiteral(")");
}

} // namespace ZemvoCore
