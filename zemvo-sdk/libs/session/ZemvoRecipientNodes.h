#pragma once

#include <QList>
#include <QString>

struct node;

namespace ZemvoCore {

class ZemvoUser;

// The device nodes of one validated user that a message is encrypted to,
// with the server's result code for that user. The validation fills it; the
// compose context skips the entries whose node id it did not collect and
// encrypts to the others. The list owns its nodes.
class ZemvoRecipientNodes
{
public:
    struct Entry {
        node *recipient = nullptr;
        QString nodeId; // hex of the node identity's identifier; empty when it has none
        bool skipped = false;
    };

    explicit ZemvoRecipientNodes(ZemvoUser *user = nullptr, int resultCode = 0)
        : m_user(user)
        , m_resultCode(resultCode)
    {
    }
    ~ZemvoRecipientNodes();
    ZemvoRecipientNodes(const ZemvoRecipientNodes &) = delete;
    ZemvoRecipientNodes &operator=(const ZemvoRecipientNodes &) = delete;

    // Takes the node.
    void addNode(node *recipient);
    // Marks an entry skipped; an index out of range changes nothing.
    void skipNode(int index);
    // Destroys every node and empties the list.
    void clearNodes();

    ZemvoUser *user() const { return m_user; }
    void setUser(ZemvoUser *user) { m_user = user; }
    const QList<Entry> &entries() const { return m_entries; }
    // The server's result code for the user (0: validated).
    int resultCode() const { return m_resultCode; }
    void setResultCode(int code) { m_resultCode = code; }

private:
    ZemvoUser *m_user = nullptr; // not owned
    int m_resultCode = 0;
    QList<Entry> m_entries;
};

} // namespace ZemvoCore
