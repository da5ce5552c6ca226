#include "ZemvoOneToOneIds.h"

#include "ZemvoConvoStrings.h"
#include "ZemvoSession.h"
#include "ZemvoUser.h"

#include <QMutexLocker>

namespace ZemvoCore {

ZemvoOneToOneIds &ZemvoOneToOneIds::instance()
{
    static ZemvoOneToOneIds ids;
    return ids;
}

bool ZemvoOneToOneIds::belongsTo(const std::shared_ptr<ZemvoSession> &session)
{
    // Compared by owner: the weak reference keeps the old session's control
    // block alive, so a new session is never taken for it.
    const bool same = !m_session.expired() && !m_session.owner_before(session) && !session.owner_before(m_session);
    if (!same) {
        m_ids.clear();
        m_session = session;
    }
    return same;
}

QString ZemvoOneToOneIds::of(ZemvoUser *peer)
{
    const ZemvoSession::Ptr session = ZemvoSession::activeSession();
    if (!peer || !session)
        return {};
    ZemvoOneToOneIds &ids = instance();
    const Key key(peer->userIDHash, peer->UserIDSec);
    {
        QMutexLocker locker(&ids.m_mutex);
        if (ids.belongsTo(session)) {
            const auto found = ids.m_ids.constFind(key);
            if (found != ids.m_ids.constEnd())
                return *found;
        }
    }
    int status = 0;
    const QString id = ZemvoConvoStrings::coreGenerateVGroupID({peer}, false, status);
    if (status != 1 || id.isEmpty())
        return {};
    // Kept only when the session it was derived under is still the active one.
    QMutexLocker locker(&ids.m_mutex);
    if (ZemvoSession::activeSession() == session && ids.belongsTo(session))
        ids.m_ids.insert(key, id);
    return id;
}

} // namespace ZemvoCore
