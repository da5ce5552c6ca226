#include "ZemvoSealedColumns.h"

#include "ZemvoSessionSeal.h"
#include "ZemvoStoreLog.h"

#include <zemvocore/ZemvoCore.h>

void ZemvoSealedColumns::open(const ZemvoSealSite &site, Kept &kept)
{
    int status = 0;
    kept.plain = ZemvoSessionSeal::openString(site, kept.sealed, &status);
    kept.opened = true;
    if (status != 1)
        qCWarning(lcStore) << "sealed column does not open:" << site.table << site.column << "status" << status;
}

QString ZemvoSealedColumns::read(const ZemvoSealSite &site, const QVariant &stored)
{
    Kept kept;
    if (stored.userType() == QMetaType::QByteArray) {
        kept.sealed = stored.toByteArray();
        kept.opened = kept.sealed.isEmpty();
        if (!kept.opened && getActiveSession())
            open(site, kept);
    } else {
        // Plain text from before the column was sealed: no seal is kept,
        // so the next write seals it.
        kept.plain = stored.toString();
        kept.opened = true;
    }
    m_kept.insert(site.column, kept);
    return kept.plain;
}

QString ZemvoSealedColumns::opened(const ZemvoSealSite &site)
{
    auto found = m_kept.find(site.column);
    if (found == m_kept.end())
        return QString();
    if (!found->opened && getActiveSession())
        open(site, *found);
    return found->plain;
}

bool ZemvoSealedColumns::heldPlain(const QString &column) const
{
    auto found = m_kept.constFind(column);
    return found != m_kept.constEnd() && found->sealed.isEmpty() && !found->plain.isEmpty();
}

QVariant ZemvoSealedColumns::write(const ZemvoSealSite &site, const QString &plain)
{
    auto found = m_kept.find(site.column);
    const bool unchanged = found != m_kept.end() && found->plain == plain;
    if (unchanged && (!found->sealed.isEmpty() || plain.isEmpty()))
        return found->sealed;
    Kept kept;
    kept.plain = plain;
    kept.opened = true;
    if (!plain.isEmpty()) {
        int status = 0;
        kept.sealed = ZemvoSessionSeal::sealString(site, plain, &status);
        if (status != 1 || kept.sealed.isEmpty()) {
            // Without a session nothing can be sealed. The column keeps
            // what it held; a new value is not written in the clear.
            qCWarning(lcStore) << "cannot seal column:" << site.table << site.column << "status" << status;
            if (found == m_kept.end())
                return QByteArray();
            return found->sealed.isEmpty() ? QVariant(found->plain) : QVariant(found->sealed);
        }
    }
    m_kept.insert(site.column, kept);
    return kept.sealed;
}
