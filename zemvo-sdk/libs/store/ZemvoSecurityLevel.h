#pragma once

#include <QObject>
#include <QString>

class QJsonObject;

namespace ZemvoCore {

// One security level of the network: a higher `level` is a higher level.
// The guard manager owns every level and changes it only under its lock;
// code outside the manager reads a level through the manager (`valuesOf`),
// never through a pointer it keeps.
class ZemvoSecurityLevel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int level READ level NOTIFY signalLevelChanged)
    Q_PROPERTY(int id READ id NOTIFY signalIdChanged)
    Q_PROPERTY(QString label READ label NOTIFY signalLabelChanged)
    Q_PROPERTY(QString textColor READ textColor NOTIFY signalTextColorChanged)
    Q_PROPERTY(QString bgColor READ bgColor NOTIFY signalBgColorChanged)

public:
    // The values of a level object of the configuration; missing numbers
    // read as 0, missing texts as empty.
    struct Values
    {
        int level = 0;
        int id = 0;
        QString label;
        QString textColor;
        QString bgColor;

        static Values fromJson(const QJsonObject &object);
        bool operator==(const Values &other) const;
    };

    explicit ZemvoSecurityLevel(const Values &values);

    int level() const { return m_values.level; }
    int id() const { return m_values.id; }
    QString label() const { return m_values.label; }
    QString textColor() const { return m_values.textColor; }
    QString bgColor() const { return m_values.bgColor; }
    const Values &values() const { return m_values; }

    // Takes the level, label and colours (never the id), emitting the
    // signal of each that differs; true when any did.
    bool update(const Values &values);
    // "(level, id, label, textColor, bgColor)" for the manager's log lines.
    QString describe() const;

signals:
    void signalLevelChanged();
    void signalIdChanged(); // never emitted: a level keeps its id
    void signalLabelChanged();
    void signalTextColorChanged();
    void signalBgColorChanged();

private:
    Values m_values;
};

} // namespace ZemvoCore
