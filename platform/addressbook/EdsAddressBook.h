#pragma once

#include "AddressBookEntry.h"

#include <QDBusConnection>

// The desktop's personal address book, as Evolution Data Server keeps it
// and GNOME Contacts shows it: the address book factory on the session bus
// opens it, and its contacts come as vCards.
class EdsAddressBook
{
public:
    static constexpr const char *kFactoryService = "org.gnome.evolution.dataserver.AddressBook10";
    static constexpr const char *kFactoryPath = "/org/gnome/evolution/dataserver/AddressBookFactory";
    static constexpr const char *kFactoryInterface = "org.gnome.evolution.dataserver.AddressBookFactory";
    static constexpr const char *kBookInterface = "org.gnome.evolution.dataserver.AddressBook";
    static constexpr const char *kSystemBook = "system-address-book";

    // Every entry of the personal address book, over a connection of the
    // calling thread's own to the session bus. Empty, with *error set, when
    // there is no session bus or no address book service.
    static AddressBookEntries readSystemAddressBook(QString *error);

private:
    static AddressBookEntries read(const QDBusConnection &bus, QString *error);
    static bool call(const QDBusConnection &bus, const QString &service, const QString &path,
                     const QString &interface, const QString &method, const QVariantList &arguments,
                     QList<QVariant> *reply, QString *error);
};
