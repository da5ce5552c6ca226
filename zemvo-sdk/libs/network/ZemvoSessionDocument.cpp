/*
 * Opens a sealed server answer through the active session and lays out its numbered keys as a
 * list.
 */
#include "ZemvoSessionDocument.h"

#include "ZemvoSession.h"

namespace ZemvoSessionDocument {

QList<QVariantHash> numberedEntries(const QByteArray &data, qint32 &state, qint32 &code)
{
    // Preset for the case of no active session, where nothing else writes them.
    state = 1;
    code = -2;
    ZemvoCore::ZemvoSession::Ptr session = ZemvoCore::ZemvoSession::activeSession();
    const QVariantHash document = session ? session->decryptServerSessionHash(data, state, code) : QVariantHash();
    QList<QVariantHash> entries;
    for (int i = 0; i < document.size(); ++i)
        entries.append(document.value(QString::number(i)).toHash());
    return entries;
}

} // namespace ZemvoSessionDocument
