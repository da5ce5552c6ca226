/*
 * Passes conversation requests on to the core library or the session's sealing code, and gives the
 * resulting status back through a reference argument. The calls keep no state of their own; the
 * download string uses the active session's handle. One method works differently: it walks the
 * listed conversations and gathers users without a signing key.
 */
#include "ZemvoConvoStrings.h"

#include "ZemvoConvo.h"
#include "ZemvoConvoList.h"
#include "ZemvoSession.h"
#include "ZemvoSessionSeal.h"
#include "ZemvoUser.h"
#include "ZemvoValueBridge.h"

#include <QSet>

namespace ZemvoCore {

QString ZemvoConvoStrings::coreGenerateVGroupID(const QList<ZemvoUser *> &users, bool room, int &status)
{
    return ZemvoConvo::coreVGroupID(users, room, status);
}

QString ZemvoConvoStrings::decryptConvoString(const ZemvoSealSite &site, const QByteArray &sealed, int &status)
{
    return ZemvoSessionSeal::openString(site, sealed, &status);
}

QByteArray ZemvoConvoStrings::encryptConvoString(const ZemvoSealSite &site, const QString &text, int &status)
{
    return ZemvoSessionSeal::sealString(site, text, &status);
}

QString ZemvoConvoStrings::getConvoDownloadString(int &status)
{
    ZemvoSession::Ptr session = ZemvoSession::activeSession();
    int32_t coreStatus = 0;
    // Without an active session a null handle is passed, so the status still comes from the
    // library call.
    CFStringRef text = activeSessionGetConvoDownloadString(session ? session->handle() : nullptr, &coreStatus);
    status = coreStatus;
    return text ? qStringFromCFString(text, true) : QString();
}

void ZemvoConvoStrings::processConvoUploadResponse(const QByteArray &response, int &status)
{
    CFDataRef data = cfDataFromByteArray(response);
    CFTypeRef unused = nullptr;
    int32_t coreStatus = 0;
    activeSessionProcessConvoUploadResponse(data, &unused, &coreStatus);
    // CFRelease must not be given null, hence the test.
    if (data)
        CFRelease(data);
    status = coreStatus;
}

// The returned pointers are the ones the memberships hold, not copies, so the caller must not
// delete them.
QList<ZemvoUser *> ZemvoConvoStrings::membersMissingSigningKey()
{
    QList<ZemvoUser *> missing;
    QSet<QString> seen;
    ZemvoConvoList &list = ZemvoConvoList::instance();
    for (const QString &key : list.getKeys()) {
        auto *convo = dynamic_cast<ZemvoConvo *>(list.getItem(key));
        if (!convo)
            continue;
        for (ZemvoUser *user : convo->membership().memberSnapshot()) {
            if (!user || !user->signingKey().isEmpty())
                continue;
            const QString hash = user->getServerIDHash();
            // A user can sit in several conversations, and perhaps as separate objects; comparing
            // the server ID hash keeps the first one found and drops the rest.
            if (seen.contains(hash))
                continue;
            seen.insert(hash);
            missing.append(user);
        }
    }
    return missing;
}

} // namespace ZemvoCore
