/*
 * Fetches the desktop's contacts through a chain of blocking D-Bus calls, each bounded by the same
 * timeout. readSystemAddressBook picks the bus and owns the connection; read asks the factory for
 * the book, opens it, queries it and closes it, and VCardReader turns each card into an entry. The
 * first failing step leaves its reason in *error and ends the read with an empty list.
 */
#include "EdsAddressBook.h"

#include "VCardReader.h"

#include <QDBusMessage>
#include <QThread>

namespace {
// Every contact: the address book's query for "any field contains nothing".
const QString kEveryContact = QStringLiteral("(contains \"x-evolution-any-field\" \"\")");
constexpr int kCallTimeoutMs = 30000;
} // namespace

AddressBookEntries EdsAddressBook::readSystemAddressBook(QString *error)
{
    // A connection of this thread's own, gone when the read ends: the
    // finder's worker thread must not share the application's.
    const QString name = QStringLiteral("zemvo-address-book-%1").arg(quintptr(QThread::currentThreadId()));
    // Declared outside the block so the result outlives the connection object, which has to be
    // gone before disconnectFromBus drops the named connection below.
    AddressBookEntries entries;
    {
        // The address as the session has it now (the bus library would keep
        // the first it saw), else the bus library's own search.
        const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
        const QDBusConnection bus = address.isEmpty()
                                        ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, name)
                                        : QDBusConnection::connectToBus(address, name);
        if (bus.isConnected())
            entries = read(bus, error);
        else if (error)
            *error = QStringLiteral("no session bus");
    }
    QDBusConnection::disconnectFromBus(name);
    return entries;
}

AddressBookEntries EdsAddressBook::read(const QDBusConnection &bus, QString *error)
{
    QList<QVariant> opened;
    if (!call(bus, kFactoryService, kFactoryPath, kFactoryInterface, QStringLiteral("OpenAddressBook"),
              {QString::fromLatin1(kSystemBook)}, &opened, error))
        return {};
    // The reply names both the object path and the bus name of the opened book, and the later
    // calls go to that service instead of the factory.
    const QString path = opened.value(0).toString();
    const QString service = opened.value(1).toString();
    if (path.isEmpty() || service.isEmpty()) {
        if (error)
            *error = QStringLiteral("the address book factory named no address book");
        return {};
    }
    QList<QVariant> contacts;
    if (!call(bus, service, path, kBookInterface, QStringLiteral("Open"), {}, nullptr, error)
        || !call(bus, service, path, kBookInterface, QStringLiteral("GetContactList"), {kEveryContact}, &contacts,
                 error))
        return {};
    // The contacts are already in hand, so a failing Close is ignored: passing no error pointer
    // keeps a good read from being reported as failed.
    call(bus, service, path, kBookInterface, QStringLiteral("Close"), {}, nullptr, nullptr);
    AddressBookEntries entries;
    for (const QString &vcard : contacts.value(0).toStringList()) {
        AddressBookEntry entry = VCardReader::read(vcard);
        if (!entry.emails.isEmpty() || !entry.phoneNumbers.isEmpty())
            entries.append(std::move(entry));
    }
    return entries;
}

bool EdsAddressBook::call(const QDBusConnection &bus, const QString &service, const QString &path,
                          const QString &interface, const QString &method, const QVariantList &arguments,
                          QList<QVariant> *reply, QString *error)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    const QDBusMessage answer = bus.call(message, QDBus::Block, kCallTimeoutMs);
    // A timeout or a missing service also comes back as an error message, so this one test covers
    // every failure. The method name in front tells which step failed.
    if (answer.type() != QDBusMessage::ReplyMessage) {
        if (error)
            *error = method + QStringLiteral(": ") + answer.errorMessage();
        return false;
    }
    if (reply)
        *reply = answer.arguments();
    return true;
}
