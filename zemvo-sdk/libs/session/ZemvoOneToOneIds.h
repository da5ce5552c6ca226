#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QPair>
#include <QString>

#include <memory>

namespace ZemvoCore {

class ZemvoSession;
class ZemvoUser;

// The one-to-one conversation id of the signed-in user with a peer, as the
// core library derives it (the peer's sealed id opened with the session's
// local key, then a hash of both ends), kept for the session that derived
// it. A sign-in sync checks that id for every one-to-one message, from a
// handful of senders. The ids depend on both ends and the local key, so
// they are dropped as soon as another session (or none) is active.
class ZemvoOneToOneIds
{
public:
    // The id for the peer under the active session; empty when it cannot be
    // derived (no session, a peer without a record). Any thread.
    static QString of(ZemvoUser *peer);

private:
    using Key = QPair<QString, QByteArray>; // the peer row's hash and sealed id

    static ZemvoOneToOneIds &instance();
    // True while `session` is the one the table was filled under; a new
    // one empties it. Under the mutex.
    bool belongsTo(const std::shared_ptr<ZemvoSession> &session);

    QMutex m_mutex;
    std::weak_ptr<ZemvoSession> m_session;
    QHash<Key, QString> m_ids;
};

} // namespace ZemvoCore
