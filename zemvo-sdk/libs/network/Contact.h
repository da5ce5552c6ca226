#pragma once

#include <QString>
#include <QStringList>

// One contact book entry: what the contact validation asks the server about
// and what the friend finder keeps in the global contact list.
class Contact
{
public:
    Contact();
    virtual ~Contact();

    Contact(const Contact &) = delete;
    Contact &operator=(const Contact &) = delete;

    // Empties both address lists.
    virtual void clear();
    // The name, then " (number)" per phone number and " (address)" per
    // e-mail address; for log lines only.
    virtual QString description() const;

    // Decimal sequence number of this process, "1" for the first contact;
    // never reused.
    const QString id;
    QString name;
    QStringList emails;
    QStringList phoneNumbers;
    // Where the entry came from (the system's contacts, an import, ...).
    int source = 0;
};
