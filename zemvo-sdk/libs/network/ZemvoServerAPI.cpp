#include "ZemvoServerAPI.h"

#include "ZemvoServerSessionCodec.h"

// The session's seal belongs to the session library; this class only keeps
// the outcome where request contexts read it.
static_assert(int(ZemvoServerAPI::Success) == int(ZemvoServerSessionCodec::Success)
              && int(ZemvoServerAPI::CoreFailed) == int(ZemvoServerSessionCodec::LibraryFailed)
              && int(ZemvoServerAPI::EmptyInput) == int(ZemvoServerSessionCodec::EmptyInput)
              && int(ZemvoServerAPI::NoSession) == int(ZemvoServerSessionCodec::NoSession));

QJsonObject ZemvoServerAPI::activeSessionIdentityJson(bool serverForm)
{
    return ZemvoServerSessionCodec::activeSessionIdentityJson(serverForm);
}

QString ZemvoServerAPI::encryptServerSessionString(const QString &text)
{
    ZemvoServerSessionCodec codec;
    const QString sealed = codec.encryptServerSessionString(text);
    m_serverApiStatus = codec.status();
    return sealed;
}

QString ZemvoServerAPI::decryptServerSessionString(const QByteArray &envelope)
{
    ZemvoServerSessionCodec codec;
    const QString text = codec.decryptServerSessionString(envelope);
    m_serverApiStatus = codec.status();
    // A reply that opens to nothing carries no answer a context could read.
    if (m_serverApiStatus == Success && text.isEmpty())
        m_serverApiStatus = CoreFailed;
    return text;
}

QString ZemvoServerAPI::activeSessionAppId()
{
    return ZemvoServerSessionCodec::appIdFromSession();
}

int ZemvoServerAPI::statusFromBareReply(const QByteArray &reply)
{
    bool ok = false;
    const int status = reply.trimmed().toInt(&ok);
    return ok && reply.size() <= 2 ? status : -2;
}
