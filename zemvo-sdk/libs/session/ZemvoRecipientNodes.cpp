#include "ZemvoRecipientNodes.h"

#include <zemvocrypto/identity.h>

namespace ZemvoCore {

namespace {

QString nodeIdOf(const node *recipient)
{
    if (!recipient || !recipient->id_chain || !recipient->id_chain->node || !recipient->id_chain->node->identifier)
        return {};
    const buffer *id = recipient->id_chain->node->identifier;
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(id->bytes), static_cast<int>(id->length)).toHex());
}

} // namespace

ZemvoRecipientNodes::~ZemvoRecipientNodes()
{
    clearNodes();
}

void ZemvoRecipientNodes::addNode(node *recipient)
{
    m_entries.append(Entry{recipient, nodeIdOf(recipient), false});
}

void ZemvoRecipientNodes::skipNode(int index)
{
    if (index >= 0 && index < m_entries.size())
        m_entries[index].skipped = true;
}

void ZemvoRecipientNodes::clearNodes()
{
    for (Entry &entry : m_entries)
        node_destroy(&entry.recipient);
    m_entries.clear();
}

} // namespace ZemvoCore
