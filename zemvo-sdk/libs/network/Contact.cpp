/*
 * Numbers each contact entry as it is built, and empties or prints its address lists; a cleared
 * entry keeps its id, name and source.
 */
#include "Contact.h"

#include <atomic>

namespace {

QString nextContactId()
{
    // Atomic, so contacts built on different threads at once never share a number.
    static std::atomic<quint64> counter{ 0 };
    return QString::number(++counter);
}

} // namespace

Contact::Contact()
    : id(nextContactId())
{
}

Contact::~Contact() = default;

void Contact::clear()
{
    emails.clear();
    phoneNumbers.clear();
}

QString Contact::description() const
{
    QString text = name;
    for (const QString &number : phoneNumbers)
        text += QStringLiteral(" (") + number + QLatin1Char(')');
    for (const QString &address : emails)
        text += QStringLiteral(" (") + address + QLatin1Char(')');
    return text;
}
