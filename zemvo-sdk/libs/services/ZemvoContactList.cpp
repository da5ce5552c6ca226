/*
 * Holds the process-wide contact entries and deletes them when their source is removed or the list
 * itself is destroyed.
 */
#include "ZemvoContactList.h"

#include "Contact.h"

ZemvoContactList &ZemvoContactList::instance()
{
    static ZemvoContactList list;
    return list;
}

ZemvoContactList::~ZemvoContactList()
{
    qDeleteAll(m_entries);
}

void ZemvoContactList::append(Contact *contact)
{
    if (contact)
        m_entries.append(contact);
}

const QList<Contact *> &ZemvoContactList::entries() const
{
    return m_entries;
}

void ZemvoContactList::removeBySource(int source)
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if ((*it)->source == source) {
            delete *it;
            // erase() returns the position after the removed entry, so the iterator is advanced by
            // hand only for entries that stay.
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
}

void removeContactsBySource(int source)
{
    ZemvoContactList::instance().removeBySource(source);
}
