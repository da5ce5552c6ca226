#pragma once

#include <QMap>
#include <QObject>
#include <QString>

// Texts of the server API's status codes, in their own translation context.
// One instance, built at the first lookup under a thread-safe one-time
// initialisation and only read afterwards.
class ZemvoAPICodeStrings : public QObject
{
    Q_OBJECT
public:
    // The text of a code with the argument in place of "%1" (when the
    // argument is not empty).
    static QString stringForCode(int code, const QString &argument);
    // The edition's support address appended to the suspension and key
    // verification texts; set before the first lookup.
    static void setSupportEmail(const QString &address);

private:
    ZemvoAPICodeStrings();
    void build();
    QString lookup(int code) const;

    QMap<int, QString> m_texts;
    QString m_defaultText;
    QString m_idExists;
    QString m_emailExists;
};
