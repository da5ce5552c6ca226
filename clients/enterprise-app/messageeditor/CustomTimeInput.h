#pragma once

// The custom time dialog's arithmetic and texts (QML type "CustomTimeInput"
// of "zemvoapp.widgets"): a number in a unit (days, hours, minutes or
// seconds) as seconds, and whether that lies between the dialog's minimum
// and maximum (both included), with the texts that say so. GUI thread.

#include <QObject>
#include <QString>

class CustomTimeInput : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int minimum READ minimum WRITE setMinimum NOTIFY rangeChanged)
    Q_PROPERTY(int maximum READ maximum WRITE setMaximum NOTIFY rangeChanged)
    Q_PROPERTY(QString prompt READ prompt NOTIFY rangeChanged)

public:
    enum Unit { Days = 0, Hours = 1, Minutes = 2, Seconds = 3 };
    Q_ENUM(Unit)

    using QObject::QObject;

    int minimum() const { return m_minimum; }
    void setMinimum(int seconds);
    int maximum() const { return m_maximum; }
    void setMaximum(int seconds);
    // "Enter a time between %1 and %2" (seconds).
    QString prompt() const;

    // The number (decimal digits only) in the unit as seconds; -1 when it is
    // no number, and beyond the maximum's type (not wrapped) when it is
    // too large to count.
    Q_INVOKABLE qint64 seconds(const QString &number, int unit) const;
    // "" when the seconds lie in the range, else the text that says which
    // end they pass.
    Q_INVOKABLE QString error(qint64 seconds) const;

signals:
    void rangeChanged();

private:
    int m_minimum = 0;
    int m_maximum = 0;
};
