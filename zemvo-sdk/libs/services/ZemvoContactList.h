#pragma once

#include <QList>

class Contact;

// The process-wide list of the friend finder's contact book entries. The
// list owns its entries: removing one destroys it, and what is left goes
// with the process. Used from the GUI thread only.
class ZemvoContactList
{
public:
    static ZemvoContactList &instance();

    ~ZemvoContactList();

    // Takes ownership of contact.
    void append(Contact *contact);
    const QList<Contact *> &entries() const;
    // Destroys and removes every entry whose source kind is source.
    void removeBySource(int source);

private:
    ZemvoContactList() = default;

    QList<Contact *> m_entries;
};

// Prunes the global contact list when a source of contacts is turned off.
void removeContactsBySource(int source);
