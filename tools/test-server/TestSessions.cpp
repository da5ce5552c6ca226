/*
 * Keeps the server sessions in one map keyed by session id, and opens and seals data under them. A
 * session enters through a handshake in open() or ready-made through adopt(), and from then on the
 * map owns its state. Callers look a session up by envelope or by credentials and pass the result
 * on to openEnvelope() or seal(). The byte arrays are turned into core library data and back at
 * the edges of these calls.
 */
#include "TestSessions.h"

#include "TestAccounts.h"

#include "CFValues.h"

#include <zemvocore/ZemvoServerRole.h>

#include <QDateTime>
#include <QJsonDocument>

TestSessions::TestSessions(const ZemvoServerKey *key, const TestAccounts &accounts)
    : m_key(key)
    , m_accounts(accounts)
    , m_nonces(zemvoServerNoncesCreate())
{
}

// The key and the accounts are borrowed and stay untouched; the session states and the nonces
// belong to this object.
TestSessions::~TestSessions()
{
    for (Session &session : m_sessions)
        zemvoServerSessionFree(&session.state);
    zemvoServerNoncesFree(&m_nonces);
}

QByteArray TestSessions::open(const QByteArray &envelope, QString *error)
{
    CFDataRef input = toData(envelope);
    CFDataRef json = nullptr;
    int32_t status = 0;
    ZemvoServerHandshake *handshake =
        zemvoServerOpenHandshake(m_key, input, QDateTime::currentSecsSinceEpoch(), m_nonces, &json, &status);
    CFRelease(input);
    const QJsonObject request = QJsonDocument::fromJson(takeData(json)).object();
    if (!handshake) {
        *error = QStringLiteral("handshake refused (%1)").arg(status);
        return QByteArray();
    }
    const TestAccount *account = m_accounts.byServerIdHash(request.value("user").toString());
    const QString appId = request.value("app").toString();
    if (!account || appId.isEmpty()) {
        *error = QStringLiteral("unknown account or app");
        // Once the handshake has opened, each way out has to free it; this early return does so
        // itself.
        zemvoServerHandshakeFree(&handshake);
        return QByteArray();
    }
    CFStringRef sid = nullptr, snonce = nullptr, sepk = nullptr;
    Session session;
    session.state = zemvoServerAcceptSession(handshake, &sid, &snonce, &sepk);
    session.serverIdHash = account->serverIdHash;
    session.appId = appId;
    session.authToken = request.value("authToken").toString();
    QJsonObject reply{{"status", 0}, {"sid", takeString(sid)}, {"snonce", takeString(snonce)},
                      {"sepk", takeString(sepk)}};
    CFDataRef replyJson = toData(QJsonDocument(reply).toJson(QJsonDocument::Compact));
    const QByteArray sealed = takeData(zemvoServerSealReply(handshake, replyJson));
    CFRelease(replyJson);
    // The reply above is sealed with the handshake, so it can go only now. Freeing it before the
    // state is checked covers the refusal below as well.
    zemvoServerHandshakeFree(&handshake);
    if (!session.state) {
        *error = QStringLiteral("session not accepted");
        return QByteArray();
    }
    m_sessions.insert(takeData(zemvoServerSessionId(session.state)), session);
    return sealed;
}

void TestSessions::adopt(const QByteArray &sessionId, ZemvoServerSession *state, const QString &serverIdHash,
                         const QString &appId, const QString &authToken)
{
    // The insert below overwrites an entry with the same id, and with it the last pointer to the
    // old state, so that state is freed first.
    auto it = m_sessions.find(sessionId);
    if (it != m_sessions.end())
        zemvoServerSessionFree(&it->state);
    m_sessions.insert(sessionId, Session{state, serverIdHash, appId, authToken});
}

TestSessions::Session *TestSessions::findByCredentials(const QString &serverIdHash, const QString &appId,
                                                       const QString &authToken)
{
    if (authToken.isEmpty())
        return nullptr;
    // The newest session wins when a device signed in more than once.
    Session *found = nullptr;
    for (Session &session : m_sessions) {
        if (session.serverIdHash == serverIdHash && session.appId == appId && session.authToken == authToken)
            found = &session;
    }
    return found;
}

TestSessions::Session *TestSessions::find(const QByteArray &envelope)
{
    CFDataRef input = toData(envelope);
    const QByteArray sid = takeData(zemvoServerEnvelopeSessionId(input));
    CFRelease(input);
    auto it = m_sessions.find(sid);
    // The pointer leads into m_sessions, so it is valid only while the entry stays there.
    return sid.isEmpty() || it == m_sessions.end() ? nullptr : &it.value();
}

QByteArray TestSessions::openEnvelope(Session *session, const QByteArray &envelope)
{
    CFDataRef input = toData(envelope);
    const QByteArray plain = takeData(zemvoServerSessionOpen(session->state, input));
    CFRelease(input);
    return plain;
}

QByteArray TestSessions::seal(Session *session, const QByteArray &plain)
{
    CFDataRef input = toData(plain);
    const QByteArray sealed = takeData(zemvoServerSessionSeal(session->state, input));
    CFRelease(input);
    return sealed;
}

QString TestSessions::ownerOfApp(const QString &appId) const
{
    // Goes through the map in order of session id, and the first session with this app id decides.
    for (const Session &session : m_sessions) {
        if (session.appId == appId)
            return session.serverIdHash;
    }
    return QString();
}
