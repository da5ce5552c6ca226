// Looking people up by e-mail address or phone number: those who use the
// service join the contacts, the others are invited; the contact finder's
// switch; the network invitations the server holds for the user; and the
// network's bot directory.
#include "zemvoMain.h"

#include "Branding.h"
#include "ZemvoAppLog.h"
#include "ZemvoImageProvider.h"
#include "zemvoQuickMain.h"

#include "Contact.h"
#include "ZemvoAccount.h"
#include "ZemvoContactList.h"
#include "ZemvoContactMan.h"
#include "ZemvoContactValidateContext.h"
#include "ZemvoFriendFinderService.h"
#include "ZemvoGetBotDirectoryContext.h"
#include "ZemvoInviteUsersContext.h"
#include "ZemvoNetworkInvitesGetContext.h"
#include "ZemvoNetworkRecord.h"
#include "ZemvoProfileJobContext.h"
#include "ZemvoRuntime.h"
#include "ZemvoSession.h"
#include "ZemvoSettings.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

using ZemvoCore::ZemvoRuntime;

namespace {
bool succeeded(const ZemvoRequestContext *context) { return context->result == 1 && context->apiStatus == 0; }

// A found user becomes a contact whose profile is fetched.
void takeAsContact(ZemvoCore::ZemvoUser *user)
{
    user->setModified(true);
    user->Save();
    user->addToUserList();
}

void fetchProfile(ZemvoCore::ZemvoUser *user)
{
    auto *job = new ZemvoProfileJobContext(user, false);
    if (!ZemvoRuntime::makeJob(job, true))
        delete job;
    if (ZemvoCore::ZemvoContactMan *contacts = ZemvoCore::ZemvoContactMan::current())
        contacts->setNeedsBackup();
}

void invite(const QStringList &phones, const QStringList &addresses)
{
    auto *context = new ZemvoInviteUsersContext(phones, addresses, 0);
    if (!ZemvoRuntime::makeRequest(context, true, 0))
        delete context;
}

// The contact finder starts when it is on; off, its worker is told to stop
// and what it still brings is dropped. The address book is read only while
// the user allows it.
void applyFriendFinder(bool enabled, bool addressBookAllowed)
{
    if (enabled) {
        qCInfo(lcApp).noquote() << "CONTACT FINDER: starting friend finder service.";
        if (addressBookAllowed)
            ZemvoRuntime::startFriendFinder();
        else
            qCInfo(lcApp).noquote() << "CONTACT FINDER: the address book is not allowed, nothing to read.";
    } else {
        qCInfo(lcApp).noquote() << "CONTACT FINDER: stopping friend finder service.";
        ZemvoRuntime::stopFriendFinder();
    }
}

// "We found 1 contact using Zemvo" in English; the plural form otherwise.
QString countedText(const char *one, const char *many, int count)
{
    const QString single = zemvoMain::tr(one);
    if (single == QLatin1String(one) && count == 1)
        return single;
    return zemvoMain::tr(many, nullptr, count);
}
} // namespace

void zemvoMain::inviteByEmail(QString email)
{
    qCDebug(lcApp).noquote() << "invite email: " + email;
    auto *context = new ZemvoContactValidateContext(email, true, 0);
    connect(context, &ZemvoContactValidateContext::signalRequestCompleted, this, &zemvoMain::slotEmailValidate,
            Qt::QueuedConnection);
    if (!ZemvoRuntime::makeRequest(context, false, 0))
        delete context;
}

void zemvoMain::inviteByPhone(QString phone)
{
    qCDebug(lcApp).noquote() << "invite phone: " + phone;
    auto *context = new ZemvoContactValidateContext(phone, false, 0);
    connect(context, &ZemvoContactValidateContext::signalRequestCompleted, this, &zemvoMain::slotPhoneValidate,
            Qt::QueuedConnection);
    if (!ZemvoRuntime::makeRequest(context, false, 0))
        delete context;
}

void zemvoMain::slotFriendFinderConfigComplete(bool findContacts)
{
    qCInfo(lcApp).noquote() << (findContacts ? "CONTACT FINDER: enabled" : "CONTACT FINDER: disabled");
    ZemvoSettings::setContactsPermission(*m_userSettings, findContacts);
    ZemvoSettings::setFriendFinder(*m_userSettings, findContacts);
    if (!findContacts) {
        const Branding *branding = m_quickMain ? m_quickMain->branding() : nullptr;
        const QString text = branding ? branding->palette().value(QStringLiteral("copy")).toMap()
                                            .value(QStringLiteral("friendFinderNoRsp")).toString()
                                      : QString();
        showContactNotice(text.toHtmlEscaped(), QString());
    }
    applyFriendFinder(ZemvoSettings::getFriendFinder(*m_userSettings),
                      ZemvoSettings::getContactsPermission(*m_userSettings));
    startUserSession();
}

void zemvoMain::updateFriendFinder(bool enable)
{
    ZemvoSettings::setFriendFinder(*m_userSettings, enable);
    applyFriendFinder(enable, ZemvoSettings::getContactsPermission(*m_userSettings));
}

void zemvoMain::updateUseMacContacts(bool enable)
{
    ZemvoSettings::setContactsPermission(*m_userSettings, enable);
    // A withdrawn address book is forgotten, and a read or look-up still
    // under way brings nothing back.
    if (!enable) {
        ZemvoRuntime::stopFriendFinder();
        removeContactsBySource(ZemvoFriendFinderService::kAddressBookSource);
    }
    notConnected("the invite list");
}

void zemvoMain::slotEmailValidate(ZemvoContactValidateContext *c)
{
    if (!c)
        return;
    const QStringList addresses = c->contact ? c->contact->emails : QStringList();
    if (succeeded(c) && !c->users.isEmpty()) {
        QString text = tr("We added ");
        for (ZemvoCore::ZemvoUser *user : c->users) {
            // One user for one address: that address is how the user is known.
            if (c->users.size() == 1 && addresses.size() == 1)
                user->setUserID(addresses.first(), true);
            takeAsContact(user);
            fetchProfile(user);
            text += user->getUserID().toHtmlEscaped();
        }
        qCDebug(lcApp) << "found user";
        text += tr(" to your contacts list");
        showContactNotice(text, tr("Contact found"));
    } else {
        qCDebug(lcApp) << "invite user";
        invite({}, addresses);
    }
    c->deleteLater();
}

void zemvoMain::slotPhoneValidate(ZemvoContactValidateContext *c)
{
    if (!c)
        return;
    const QStringList numbers = c->contact ? c->contact->phoneNumbers : QStringList();
    if (succeeded(c) && !c->users.isEmpty() && c->users.first()) {
        qCDebug(lcApp) << "found user";
        QString list;
        for (ZemvoCore::ZemvoUser *user : c->users) {
            user->setModified(true);
            user->Save();
            if (user->getDisplayName(false).isEmpty())
                fetchProfile(user);
            user->addToUserList();
            // The box shows markup: the IDs, chosen by their owners, are escaped.
            list += user->getUserID().toHtmlEscaped() + QStringLiteral("<br/>");
        }
        const int count = int(c->users.size());
        const QString text = QStringLiteral("<b>") + list + QStringLiteral("</b><br/><br/>")
                             + countedText("We found 1 contact using Zemvo", "We found %Ln contacts using Zemvo", count)
                             + tr("We already added them to your contact list.");
        showContactNotice(text, countedText("Contact Added", "%Ln Contacts Added", count));
    } else {
        qCDebug(lcApp).noquote() << "invite user with cell " + numbers.join(QLatin1Char(' '));
        invite(numbers, {});
    }
    c->deleteLater();
}

// The notice of contacts found, as markup with the users' IDs escaped;
// tests read it as the notice signal.
void zemvoMain::showContactNotice(const QString &text, const QString &title)
{
    emit signalContactNotice(text, title);
    if (m_quickMain)
        m_quickMain->showMarkupMessageBox(text, title);
}

void zemvoMain::slotNetworkInvitesDone(ZemvoNetworkInvitesGetContext *context)
{
    if (!context)
        return;
    if (!succeeded(context)) {
        qCCritical(lcApp).noquote() << "Get network invites failed";
        context->deleteLater();
        return;
    }
    qCInfo(lcApp).noquote() << "NETWORK INVITES GET: Get network invites successful in getEnterpriseDirectoryDone";
    qCInfo(lcApp).noquote() << "NETWORK INVITES GET: There are" << context->invites.size() << "invites";
    const ZemvoNetworkRecord *first = context->invites.empty() ? nullptr : context->invites.front().get();
    if (first && !first->admins.isEmpty()) {
        const ZemvoCore::ZemvoSession::Ptr session = ZemvoCore::ZemvoSession::activeSession();
        const QString ownNetwork = session && session->account() ? session->account()->networkId : QString();
        if (ownNetwork == QLatin1String("0")) {
            emit signalJoinNetwork(first->networkId);
            if (m_quickMain)
                m_quickMain->slotJoinNetwork(first->networkId);
        } else {
            if (first->image && m_quickMain && m_quickMain->imageServer())
                m_quickMain->imageServer()->addImage(QStringLiteral("invite_") + first->networkId, *first->image);
            emit signalNetworkInvitation(first->networkId, first->name, first->admins.first());
            if (m_quickMain)
                m_quickMain->showNetworkTile(first->networkId, first->name, first->admins.first());
        }
    }
    context->deleteLater();
}

bool zemvoMain::updateNetworkInfo(QString networkId, int minVersion, bool clearFlag)
{
    return requestNetworkInfo(networkId, minVersion, clearFlag);
}

// The network's bots join the user list: a known user is marked as the bot
// the directory names; an unknown one is made only when the directory lists
// it for the users to find.
void zemvoMain::slotBotGetDirectoryDone(ZemvoGetBotDirectoryContext *context)
{
    if (!context)
        return;
    context->deleteLater();
    if (!succeeded(context))
        return;
    QList<ZemvoGetBotDirectoryContext::Entry> toCreate;
    for (const ZemvoGetBotDirectoryContext::Entry &entry : qAsConst(context->entries)) {
        if (ZemvoCore::ZemvoUser *user = ZemvoCore::getUserWithServerIDHash(entry.serverIdHash)) {
            user->setBot(true, true);
            user->setActiveBot(entry.directoryBot);
            user->userCustomName = entry.displayName.trimmed();
            user->saveAndNotify(true);
        } else if (entry.directoryBot) {
            toCreate.append(entry);
        }
    }
    for (const ZemvoGetBotDirectoryContext::Entry &entry : qAsConst(toCreate)) {
        ZemvoCore::ZemvoUser *user = ZemvoCore::getUserWithUserID(entry.userId);
        if (!user) {
            int status = 0;
            user = ZemvoCore::createUserWithUsername(entry.userId, status);
            if (!user || status != 1)
                continue;
        }
        user->setNotify(false);
        user->userCustomName = entry.displayName.trimmed();
        user->saveAndNotify(true);
        user->setNetworkFlag(1, true);
        user->setBot(true, true);
        user->setActiveBot(true);
        user->setNotify(true);
        user->setModified(true);
        user->Save();
    }
}
