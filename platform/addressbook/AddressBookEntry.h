#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

// One person of the computer's address book: the name shown and the
// addresses by which the service may know them.
struct AddressBookEntry {
    QString name;
    QStringList emails;
    QStringList phoneNumbers;

    bool operator==(const AddressBookEntry &o) const
    {
        return name == o.name && emails == o.emails && phoneNumbers == o.phoneNumbers;
    }
};
using AddressBookEntries = QList<AddressBookEntry>;

Q_DECLARE_METATYPE(AddressBookEntry)
Q_DECLARE_METATYPE(AddressBookEntries)
