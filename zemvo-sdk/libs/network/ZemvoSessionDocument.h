#pragma once

#include <QByteArray>
#include <QList>
#include <QVariantHash>

// Server answers sealed for the session whose entries are keyed "0", "1", ….
namespace ZemvoSessionDocument {

// The entries in order (an entry that is not an object is an empty hash).
// `state` and `code` are the opening's result; an answer that does not open,
// or no active session, gives no entries and API status -2.
QList<QVariantHash> numberedEntries(const QByteArray &data, qint32 &state, qint32 &code);

} // namespace ZemvoSessionDocument
