#include "HeadlessDriver.h"

#include "ZemvoManualCallClock.h"

#include "JsonLineWriter.h"

#include "EnvironmentMgr.h"
#include "ZemvoApp.h"
#include "ZemvoAppContext.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoDatabaseService.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoGuardMgr.h"
#include "ZemvoLoginContext.h"
#include "ZemvoMessage.h"
#include "ZemvoOutbox.h"
#include "ZemvoLogger.h"
#include "ZemvoManualCallClock.h"
#include "ZemvoMessageService.h"
#include "ZemvoPrivateFiles.h"
#include "ZemvoRegisterUserContext.h"
#include "ZemvoRuntime.h"
#include "ZemvoComposeCtx.h"
#include "ZemvoConvo.h"
#include "ZemvoRecipientNodes.h"
#include "ZemvoSendContext.h"
#include "ZemvoServiceState.h"
#include "ZemvoServerSessionCodec.h"
#include "ZemvoSession.h"
#include "ZemvoSwitchboardService.h"
#include "ZemvoTaskService.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoUserValidateUpdate.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>

#include <algorithm>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

using ZemvoCore::ZemvoRuntime;

namespace {

const QString kProductName = QStringLiteral("Zemvo Desktop");
constexpr int kProductType = 1;
constexpr int kEditionEnterprise = 2;
constexpr int kRuntimeModeNormal = 1;
// The client version the sign-in reports to the server.
constexpr int kClientVersion = 5980401;
constexpr int kPollMs = 50;
constexpr double kDefaultWaitSeconds = 30;
// How long a sign-in waits for the message service before it answers.
constexpr int kMessagingTimeoutMs = 20000;

QString stateName(ZemvoServiceState state)
{
    switch (state) {
    case ZemvoServiceStates::Constructed: return QStringLiteral("constructed");
    case ZemvoServiceStates::Started: return QStringLiteral("started");
    case ZemvoServiceStates::LoggedIn: return QStringLiteral("loggedIn");
    case ZemvoServiceStates::LoggingOut: return QStringLiteral("loggingOut");
    case ZemvoServiceStates::LoggedOut: return QStringLiteral("loggedOut");
    case ZemvoServiceStates::ShutDown: return QStringLiteral("shutDown");
    }
    return QString::number(state);
}

QString channelStatusName(SBSessionStatus status)
{
    switch (status) {
    case StatusConnectionLost: return QStringLiteral("connectionLost");
    case StatusLoginFailed: return QStringLiteral("loginFailed");
    case StatusUserLogout: return QStringLiteral("userLogout");
    case StatusLoggedIn: return QStringLiteral("loggedIn");
    case StatusSyncWait: return QStringLiteral("syncWait");
    case StatusSyncResume: return QStringLiteral("syncResume");
    case StatusSyncEnd: return QStringLiteral("syncEnd");
    case StatusValidationFailure: return QStringLiteral("validationFailure");
    case StatusDisconnected: return QStringLiteral("disconnected");
    }
    return QString::number(int(status));
}

// What a signed-in client hands the push channel: the user's server ID hash
// and the app id as the core session holds them, the session's channel
// token and network id. False when something is missing (the channel then
// stays off).
bool loginPushChannel()
{
    const ZemvoCore::ZemvoSession::Ptr session = ZemvoCore::ZemvoSession::activeSession();
    if (!session)
        return false;
    const QJsonObject identity = ZemvoServerSessionCodec::activeSessionIdentityJson(false);
    const QString userIdHash = identity.value("uname").toString();
    const QString appId = identity.value("appid").toString();
    if (userIdHash.isEmpty() || appId.isEmpty() || session->authToken().isEmpty())
        return false;
    return ZemvoRuntime::loginSwitchboard(userIdHash, appId, session->authToken(), session->networkId(), true);
}

// Uploads still waiting on the channel are failed, then the channel closes.
void logoutPushChannel()
{
    ZemvoRuntime::clearUploadRequests();
    ZemvoRuntime::logoutSwitchboard(false);
}

// The runtime reads the command line it is given the way the desktop
// client's is read: the data directory is a "-datalocation" switch. The
// texts live as long as the process, as a real argv does.
std::vector<char *> runtimeArguments(const QString &dataDir)
{
    static std::vector<QByteArray> texts;
    texts = {QByteArrayLiteral("zemvo-headless"), QByteArrayLiteral("-datalocation"), QFile::encodeName(dataDir)};
    std::vector<char *> argv;
    for (QByteArray &text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    return argv;
}

// The mentions a text names, as its body carries them.
QJsonArray mentionsJson(const ZemvoCore::ZemvoMessage *message)
{
    QJsonArray mentions;
    if (!message->body.has_text())
        return mentions;
    for (const MessageBody_Text_MentionMsg &mention : message->body.text().mentionlist())
        mentions.append(QJsonObject{{"start", qint64(mention.startindex())},
                                    {"end", qint64(mention.endindex())},
                                    {"userId", QString::fromStdString(mention.userid())}});
    return mentions;
}

// A file message's files: where each is stored and its hash (no key).
QJsonArray filesJson(ZemvoCore::ZemvoMessage *message)
{
    QJsonArray files;
    for (const ZemvoCore::FileInfo &file : qAsConst(message->files)) {
        const ZemvoFileMetadata &meta = file.metadata;
        files.append(QJsonObject{{"name", file.name},
                                 {"mime", meta.mimeType},
                                 {"size", double(meta.size)},
                                 {"hash", meta.fileHash},
                                 {"guid", meta.cloudLocations.isEmpty() ? QString() : meta.cloudLocations.first().guid}});
    }
    return files;
}

// The link previews of a message: what each says, and the reference to
// their pictures' object.
QJsonObject linksJson(ZemvoCore::ZemvoMessage *message)
{
    QJsonArray links;
    for (const ZemvoMessageLink &link : message->metadata.links)
        links.append(QJsonObject{{"url", link.url},
                                 {"pageTitle", link.pageTitle},
                                 {"siteName", link.siteName},
                                 {"description", link.description},
                                 {"imageUrl", link.imageUrl},
                                 {"faviconUrl", link.faviconUrl}});
    return {{"links", links},
            {"imageGuid", message->metadata.linkImageGuid},
            {"imageHash", message->metadata.linkImageFileHash}};
}

// A message as the store holds it after decryption.
QJsonObject messageJson(ZemvoCore::ZemvoMessage *message)
{
    // The sender by its user ID; the row names it by the user list's key.
    ZemvoCore::ZemvoUser *sender = message->getSenderUser();
    return {{"msgId", message->msgID},
            {"vGroupId", message->vGroupID},
            {"sender", sender ? sender->getUserID() : message->senderUserID},
            {"senderApp", message->senderAppID},
            {"received", message->isInbox()},
            {"type", message->type},
            {"state", message->state},
            {"body", message->bodyText},
            {"mentions", mentionsJson(message)},
            {"time", message->timestamp},
            {"usec", message->usec},
            {"ttl", message->ttl},
            {"destructTime", message->destructTime},
            {"serverMsn", message->serverMSN},
            {"starred", message->isMsgStarred},
            {"files", filesJson(message)},
            {"linkPreviews", linksJson(message)}};
}

// Oldest first, as the conversation shows them.
QJsonArray sortedMessages(QList<QJsonObject> messages)
{
    std::sort(messages.begin(), messages.end(), [](const QJsonObject &a, const QJsonObject &b) {
        const auto key = [](const QJsonObject &m) {
            return std::make_tuple(m.value("time").toInt(), m.value("usec").toInt(), m.value("msgId").toString());
        };
        return key(a) < key(b);
    });
    QJsonArray array;
    for (const QJsonObject &message : messages)
        array.append(message);
    return array;
}

QJsonArray appIds(const QList<ZemvoCore::ZemvoApp *> &devices)
{
    QJsonArray ids;
    for (const ZemvoCore::ZemvoApp *device : devices)
        ids.append(device->appID);
    return ids;
}

// The app ids of the devices a packet was encrypted for.
QJsonArray deviceIds(const ZemvoCore::ZemvoComposeCtx::DeviceList &devices)
{
    QJsonArray ids;
    for (const auto &device : devices)
        ids.append(device.first);
    return ids;
}

// What a finished validation found: per entry of the reply its user, the
// server's result code, the devices that became encryption nodes and those
// whose identity chain verified; and the devices the store now holds for
// each user asked for.
QJsonObject validationJson(ZemvoUserValidateUpdate *context)
{
    QJsonArray entries;
    for (ZemvoCore::ZemvoRecipientNodes *entry : context->userNodes) {
        ZemvoCore::ZemvoUser *user = entry->user();
        QJsonArray nodes;
        for (const ZemvoCore::ZemvoRecipientNodes::Entry &node : entry->entries())
            nodes.append(node.nodeId);
        const QString hash = user ? user->getServerIDHash() : QString();
        entries.append(QJsonObject{{"user", user ? user->getUserID() : QString()},
                                   {"serverIdHash", hash},
                                   {"resultCode", entry->resultCode()},
                                   {"nodes", nodes},
                                   {"validated", user ? appIds(context->resultsForUser(hash)) : QJsonArray()}});
    }
    QJsonArray stored;
    for (ZemvoCore::ZemvoUser *user : context->users) {
        QJsonArray devices;
        for (const ZemvoCore::ZemvoApp *device : user->apps)
            devices.append(QJsonObject{{"appId", device->appID},
                                       {"state", device->serverStatus},
                                       {"verified", device->verified}});
        stored.append(QJsonObject{{"user", user->getUserID()},
                                  {"hasSigningKey", !user->signingKey().isEmpty()},
                                  {"devices", devices}});
    }
    return {{"entries", entries}, {"users", stored}};
}

} // namespace

HeadlessDriver::HeadlessDriver(const HeadlessOptions &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
{
    m_poll.setInterval(kPollMs);
    m_messagingTimeout.setSingleShot(true);
    connect(&m_poll, &QTimer::timeout, this, &HeadlessDriver::slotPollMessages);
    connect(&m_backup, &HeadlessBackup::signalFinished, this, &HeadlessDriver::answer);
    connect(&m_deviceLink, &HeadlessDeviceLink::signalFinished, this, &HeadlessDriver::answer);
    connect(&m_deviceLink, &HeadlessDeviceLink::signalEvent, this, &HeadlessDriver::event);
    connect(&m_oneToOne, &HeadlessOneToOne::signalAnswer, this, &HeadlessDriver::answer);
    connect(&m_burst, &HeadlessBurst::signalAnswer, this, &HeadlessDriver::answer);
    connect(&m_rooms, &HeadlessRooms::signalAnswer, this, &HeadlessDriver::answer);
    connect(&m_edits, &HeadlessEdits::signalAnswer, this, &HeadlessDriver::answer);
    connect(&m_files, &HeadlessFiles::signalAnswer, this, &HeadlessDriver::answer);
    connect(&m_savedItems, &HeadlessSavedItems::signalAnswer, this, &HeadlessDriver::answer);
    connect(&m_verification, &HeadlessVerification::signalAnswer, this, &HeadlessDriver::answer);
}

// The call clock is chosen before the runtime makes its call manager.
void HeadlessDriver::startCalls()
{
    if (m_options.manualCallClock) {
        m_callClock = std::make_unique<ZemvoCore::ZemvoManualCallClock>();
        ZemvoCore::ZemvoCallClock::replaceProcessClock(m_callClock.get());
    }
    m_calls = std::make_unique<HeadlessCalls>(m_callClock.get());
    m_calls->setMediaDevices(m_options.camera, m_options.microphone, m_options.speaker, m_options.hdVideo);
    connect(m_calls.get(), &HeadlessCalls::signalAnswer, this, &HeadlessDriver::answer);
    connect(m_calls.get(), &HeadlessCalls::signalEvent, this, &HeadlessDriver::event);
}

bool HeadlessDriver::start(QString *error)
{
    ZemvoPrivateFiles::restrictNewFiles();
    if (!ZemvoPrivateFiles::makeFolder(m_options.dataDir)) {
        *error = QStringLiteral("cannot create the data directory");
        return false;
    }
    static std::vector<char *> argv = runtimeArguments(m_options.dataDir);
    const int argc = int(argv.size()) - 1;
    ZemvoLogger::parseCommandLine(argc, argv.data());
    startCalls();
    ZemvoRuntime::setBasicPasswords(m_options.production ? m_options.basicPassword : QByteArray(),
                                    m_options.production ? QByteArray() : m_options.basicPassword);
    m_options.basicPassword.fill('\0');
    ZemvoRuntime::start(argc, argv.data(), kProductType, QStringLiteral("Zemvo"), kProductName,
                        QStringLiteral("https://") + m_options.serverHost + ZemvoAppContext::apiVersionPath(),
                        QString(), QString(), m_options.production, kEditionEnterprise, QString(),
                        kRuntimeModeNormal, false);
    ZemvoLogger::start();
    if (!ZemvoRuntime::isStarted() || !ZemvoRuntime::getTaskService() || !ZemvoRuntime::getEnvironmentMgr()) {
        *error = QStringLiteral("the runtime did not start");
        return false;
    }
    if (!configureServer(error))
        return false;
    connectServiceEvents();
    ZemvoRuntime::loginTaskService();
    JsonLineWriter::write({{"type", "ready"},
                           {"dataLocation", getDataLocation()},
                           {"store", ZemvoDBAdapter::databaseFilePath()}});
    return true;
}

// The installation's server, as the organisation's configuration names it:
// its address, the authority its certificates are pinned to, and the key
// registration payloads are sealed to.
bool HeadlessDriver::configureServer(QString *error)
{
    QFile ca(m_options.caFile);
    if (!ca.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the CA file");
        return false;
    }
    const QJsonObject configuration{{"serviceHost", m_options.serverHost},
                                    {"serviceSSLKeys", QJsonArray{QString::fromLatin1(ca.readAll())}},
                                    {"serviceRegKeys", QJsonArray{m_options.serverKey}},
                                    {"isCertificatePinning", true},
                                    {"usernameMode", 1}};
    EnvironmentMgr *environment = ZemvoRuntime::getEnvironmentMgr();
    if (!environment->applyBootstrapConfig(QJsonDocument(configuration)) || !environment->certPinning()) {
        *error = QStringLiteral("the server configuration was refused");
        return false;
    }
    return true;
}

void HeadlessDriver::connectServiceEvents()
{
    connect(ZemvoRuntime::getTaskService(), &ZemvoTaskService::signalState, this, [this](ZemvoServiceState state) {
        event({{"event", "serviceState"}, {"service", "task"}, {"state", stateName(state)}});
    });
    if (ZemvoMessageService *messages = ZemvoRuntime::getMessageService()) {
        connect(messages, &ZemvoMessageService::signalState, this, [this](ZemvoServiceState state, int reason) {
            event({{"event", "serviceState"}, {"service", "message"}, {"state", stateName(state)}, {"reason", reason}});
        });
        // The sign-in sync's end: every message it brought is stored.
        connect(messages, &ZemvoMessageService::signalDownloadAtLoginEnd, this,
                [this](double rate) { event({{"event", "syncEnded"}, {"messagesPerSecond", rate}}); });
    }
    if (ZemvoSwitchboardService *channel = ZemvoRuntime::getSwitchboardService()) {
        connect(channel, &ZemvoSwitchboardService::signalState, this,
                [this](ZemvoServiceState, SBSessionStatus status, const QString &, qlonglong) {
                    event({{"event", "pushChannel"}, {"status", channelStatusName(status)}});
                });
    }
    if (ZemvoDatabaseService *database = ZemvoRuntime::getDatabaseService()) {
        connect(database, &ZemvoDatabaseService::signalState, this, [this](ZemvoServiceState state) {
            event({{"event", "serviceState"}, {"service", "database"}, {"state", stateName(state)}});
        });
    }
}

void HeadlessDriver::slotLine(const QString &line)
{
    if (m_finished)
        return;
    m_pending.enqueue(line);
    runNext();
}

void HeadlessDriver::slotLineTooLong()
{
    JsonLineWriter::error(QString(), QStringLiteral("line too long"));
}

void HeadlessDriver::slotEndOfInput()
{
    m_inputEnded = true;
    runNext();
}

void HeadlessDriver::runNext()
{
    while (m_running.isEmpty() && !m_finished) {
        if (m_pending.isEmpty()) {
            if (m_inputEnded)
                quit();
            return;
        }
        const QString line = m_pending.dequeue();
        if (line.trimmed().isEmpty())
            continue; // blank lines are no commands
        const HeadlessCommand command = HeadlessCommand::parse(line);
        if (!command.error.isEmpty()) {
            JsonLineWriter::error(HeadlessCommand::isKnown(command.name) ? command.name : QString(), command.error);
            continue;
        }
        m_running = command.name;
        m_events = QJsonArray();
        execute(command);
    }
}

void HeadlessDriver::execute(const HeadlessCommand &command)
{
    const QString &name = command.name;
    const bool signingIn = name == QLatin1String("register") || name == QLatin1String("add-device")
                           || name.startsWith(QLatin1String("login"));
    if (signingIn && !ZemvoRuntime::signedInUserName().isEmpty()) {
        answer({{"ok", false}, {"error", QStringLiteral("already signed in: logout first")}});
        return;
    }
    if (name == QLatin1String("register"))
        registerUser(command.arguments.at(0), command.arguments.at(1), true);
    else if (name == QLatin1String("add-device"))
        registerUser(command.arguments.at(0), command.arguments.at(1), false);
    else if (name == QLatin1String("login"))
        login(command.arguments.at(0), command.arguments.at(1));
    else if (name == QLatin1String("login-cached"))
        login(command.arguments.at(0), QString());
    else if (name == QLatin1String("validate"))
        validate(command.arguments.at(0));
    else if (name == QLatin1String("open"))
        open(command.arguments.at(0));
    else if (name == QLatin1String("guard"))
        guard(command.arguments.at(0));
    else if (name == QLatin1String("send"))
        send(command.arguments.at(0), command.arguments.at(1));
    else if (name == QLatin1String("send-table"))
        sendTable(command.arguments.at(0), command.arguments.at(1));
    else if (name == QLatin1String("wait-messages"))
        waitMessages(command.arguments.at(0).toInt(),
                     int(1000 * (command.arguments.size() > 1 ? command.arguments.at(1).toDouble() : kDefaultWaitSeconds)));
    else if (name == QLatin1String("list-messages"))
        listMessages(command.arguments.at(0));
    else if (HeadlessOneToOne::handles(name))
        m_oneToOne.execute(command);
    else if (HeadlessBurst::handles(name))
        m_burst.execute(command);
    else if (HeadlessFiles::handles(name))
        m_files.execute(command);
    else if (HeadlessSavedItems::handles(name))
        m_savedItems.execute(command);
    else if (HeadlessEdits::handles(name))
        m_edits.execute(command);
    else if (HeadlessCalls::handles(name))
        m_calls->execute(command);
    else if (HeadlessRooms::handles(name))
        m_rooms.execute(command);
    else if (HeadlessVerification::handles(name))
        m_verification.execute(command);
    else if (name == QLatin1String("backup"))
        m_backup.backup();
    else if (name == QLatin1String("restore"))
        m_backup.restore();
    else if (name == QLatin1String("link-new-device"))
        m_deviceLink.linkNewDevice(command.arguments.at(0));
    else if (name == QLatin1String("approve-device"))
        m_deviceLink.approveDevice(command.arguments.at(0));
    else if (name == QLatin1String("logout"))
        logout();
    else if (name == QLatin1String("quit"))
        quit();
}

// A new user and its first device, or (newUser false) this installation as
// another device of an existing account, proven with its password.
void HeadlessDriver::registerUser(const QString &user, const QString &password, bool newUser)
{
    const ZemvoCore::RegistrationIdentity identity{user, QString(), QString()};
    submit(new ZemvoRegisterUserContext(user, password, QString(), ZemvoAppContext::getDeviceIdentifier(),
                                        ZemvoAppContext::getDeviceLabel(), newUser, !newUser, false, false, identity,
                                        false, 0, false, QString()));
}

// Without a password the keys come from the key cache.
void HeadlessDriver::login(const QString &user, const QString &password)
{
    auto *context = new ZemvoLoginContext(user, password, QString(), kClientVersion);
    connect(context, &ZemvoLoginContext::signalDbDownloadStarted, this,
            [this](bool started) { event({{"event", "dbDownloadStarted"}, {"value", started}}); });
    submit(context);
}

template <class Context>
void HeadlessDriver::submit(Context *context)
{
    connect(context, &Context::signalRequestCompleted, this, [this](Context *done) {
        QJsonObject outcome;
        if constexpr (std::is_same_v<Context, ZemvoLoginContext>) {
            if (done->attemptsLeft >= 0)
                outcome.insert("attemptsLeft", done->attemptsLeft);
        }
        if constexpr (std::is_same_v<Context, ZemvoRegisterUserContext>) {
            // A registration opens no session but leaves the store it wrote
            // open; the sign-in that follows must open it itself.
            if (ZemvoRuntime::signedInUserName().isEmpty())
                ZemvoRuntime::signOut();
            outcome.insert("storeClosed", !ZemvoDBAdapter::isOpen());
        }
        if constexpr (std::is_same_v<Context, ZemvoUserValidateUpdate>) {
            const QJsonObject found = validationJson(done);
            for (auto it = found.begin(); it != found.end(); ++it)
                outcome.insert(it.key(), it.value());
        }
        finish(done, outcome);
    });
    if (!ZemvoRuntime::makeRequest(context, false, 0)) {
        delete context;
        answer({{"ok", false}, {"error", QStringLiteral("the runtime refused the request")}});
    }
}

void HeadlessDriver::finish(ZemvoRequestContext *context, QJsonObject outcome)
{
    const QString user = ZemvoRuntime::signedInUserName();
    const bool signedIn = !user.isEmpty() && qobject_cast<ZemvoLoginContext *>(context);
    outcome.insert("ok", context->result == 1 && context->apiStatus == 0);
    outcome.insert("status", context->result);
    outcome.insert("apiStatus", context->apiStatus);
    outcome.insert("error", context->resultText);
    outcome.insert("signedIn", !user.isEmpty());
    if (!user.isEmpty()) {
        outcome.insert("user", user);
        outcome.insert("appId", ZemvoRuntime::signedInAppId());
    }
    if (signedIn)
        HeadlessFiles::configure(qobject_cast<ZemvoLoginContext *>(context));
    context->deleteLater();
    if (signedIn)
        startMessaging(outcome);
    else
        answer(outcome);
}

// Signed in: the store is loaded first (its users and conversations
// listed, every stored message cached, so list-messages shows them all),
// then messages can be sent and received. The push channel is logged in
// once the message service is: what the channel delivers at once goes to
// the commit worker, which takes messages only from a logged-in service.
// Answers the sign-in then.
void HeadlessDriver::startMessaging(QJsonObject outcome)
{
    // A device backup that came with this installation's link fills the
    // store at its first sign-in.
    DeviceBackup *backup = m_deviceLink.pendingBackup();
    auto onLoaded = [this, outcome, restoring = backup != nullptr](bool loaded) mutable {
        outcome.insert("storeLoaded", loaded);
        if (restoring) {
            outcome.insert("backupRestored", loaded);
            m_deviceLink.clearPendingBackup();
        }
        // What earlier processes stored did not arrive now: wait-messages
        // reports arrivals only.
        ZemvoRuntime::visitMessages(QString(), [this](ZemvoCore::ZemvoMessage *message) {
            m_reported.insert(message->msgID);
        });
        startReceiving(outcome);
    };
    const bool loading =
        ZemvoRuntime::loadSignedInStore(false, this, onLoaded, backup, backup ? m_deviceLink.pendingStats() : nullptr);
    if (!loading) {
        outcome.insert("storeLoaded", false);
        startReceiving(outcome);
    }
}

void HeadlessDriver::startReceiving(QJsonObject outcome)
{
    ZemvoMessageService *messages = ZemvoRuntime::getMessageService();
    // Once: a report of the login already queued when it is answered
    // would otherwise answer again.
    auto answered = std::make_shared<bool>(false);
    auto proceed = [this, outcome, answered]() mutable {
        if (std::exchange(*answered, true))
            return;
        QObject::disconnect(m_messagingStarted);
        m_messagingTimeout.stop();
        outcome.insert("pushChannel", loginPushChannel());
        answer(outcome);
    };
    if (!messages) {
        proceed();
        return;
    }
    // Listening before the login: the workers log in on their own threads
    // and may report it before this function returns.
    m_messagingStarted = connect(messages, &ZemvoMessageService::signalState, this,
                                 [proceed](ZemvoServiceState state, int) mutable {
                                     if (state == ZemvoServiceStates::LoggedIn)
                                         proceed();
                                 });
    disconnect(&m_messagingTimeout, nullptr, this, nullptr);
    connect(&m_messagingTimeout, &QTimer::timeout, this, proceed);
    m_messagingTimeout.start(kMessagingTimeoutMs);
    if (!ZemvoRuntime::loginMessageService() || ZemvoRuntime::isMessageServiceLoggedIn())
        proceed();
}

// Asks the server for the user's devices and verifies them as a send
// would, without sending anything.
void HeadlessDriver::validate(const QString &userId)
{
    if (ZemvoRuntime::signedInUserName().isEmpty()) {
        answer({{"ok", false}, {"error", QStringLiteral("not signed in")}});
        return;
    }
    int status = 0;
    ZemvoCore::ZemvoUser *user = ZemvoCore::createUserWithUsername(userId, status);
    if (!user || status != 1) {
        answer({{"ok", false}, {"error", QStringLiteral("not a valid user")}});
        return;
    }
    submit(new ZemvoUserValidateUpdate({user}, false, false, 0));
}

// The one-to-one conversation with the user, opened (made once) as a
// composer does; what arrives in it is listed from then on.
void HeadlessDriver::open(const QString &userId)
{
    QString error;
    const QString vGroupID = ZemvoRuntime::openOneToOne(userId, &error);
    if (vGroupID.isEmpty())
        answer({{"ok", false}, {"error", error}});
    else
        answer({{"ok", true}, {"vGroupId", vGroupID}});
}

// The network's guard and the conversation's minimum level, refreshed when
// due, as the window would show them.
void HeadlessDriver::guard(const QString &vGroupID)
{
    ZemvoCore::ZemvoGuardMgr *manager = ZemvoRuntime::getGuardMgr();
    ZemvoCore::ZemvoConvo *convo = ZemvoCore::getConvoWithVGroupID(vGroupID);
    if (!manager || !convo) {
        answer({{"ok", false}, {"error", manager ? QStringLiteral("no such conversation") : QStringLiteral("no guard")}});
        return;
    }
    const auto levelJson = [](const std::optional<ZemvoCore::ZemvoSecurityLevel::Values> &values) {
        if (!values)
            return QJsonValue();
        return QJsonValue(QJsonObject{{"level", values->level}, {"id", values->id}, {"label", values->label},
                                      {"textColor", values->textColor}, {"bgColor", values->bgColor}});
    };
    convo->guard.refresh(false, manager);
    answer({{"ok", true},
            {"guardEnabled", manager->guardEnabled()},
            {"selfLevel", levelJson(manager->valuesOf(manager->selfLevel()))},
            {"minimum", levelJson(convo->guard.minimumValues(manager))},
            {"below", convo->guard.isBelowSelfLevel(manager)},
            {"guardCheck", bool(convo->guard.guardCheck)}});
}

// Answers once the send completed: sent with its server id, or the send
// result and text.
void HeadlessDriver::send(const QString &to, const QString &text, const ZemvoMessageMetadata &metadata)
{
    QString error;
    const QPointer<ZemvoSendContext> context = ZemvoRuntime::sendText(
        to, text, metadata, this,
        [this, to](ZemvoSendContext *done) {
            // The server's id: from the push channel's confirmation, or
            // on the outbox row once the post was answered.
            QString msgId = done->serverMsgId;
            if (msgId.isEmpty() && done->hasOutbox())
                msgId = done->outbox()->msgID;
            QJsonObject outcome{{"to", to}, {"msgId", msgId}, {"sendState", done->sendState}};
            if (done->convo)
                outcome.insert("vGroupId", done->convo->vGroupID);
            if (done->compose) {
                outcome.insert("recipientDevices", deviceIds(done->compose->recipientDevices()));
                outcome.insert("ownDevices", deviceIds(done->compose->ownDevices()));
            }
            // The facade releases the context after this call.
            outcome.insert("ok", done->result == 1 && done->apiStatus == 0);
            outcome.insert("status", done->result);
            outcome.insert("apiStatus", done->apiStatus);
            outcome.insert("error", done->resultText);
            answer(outcome);
        },
        &error);
    if (!context)
        answer({{"ok", false}, {"to", to}, {"error", error}});
}

// A bot's message with a table of choices, as a bot sends it:
// {"text", "name", "firstColumnName", "secondColumnName", "actionColumnName",
//  "items": [{"first", "second", "response"}, ...]}. The table needs its
// name and first column's name, as its wire form does.
void HeadlessDriver::sendTable(const QString &to, const QString &json)
{
    QJsonParseError parseError;
    const QJsonObject table = QJsonDocument::fromJson(json.toUtf8(), &parseError).object();
    if (parseError.error != QJsonParseError::NoError || table.isEmpty()) {
        answer({{"ok", false}, {"to", to}, {"error", QStringLiteral("the table is not a JSON object")}});
        return;
    }
    ZemvoMessageMetadata metadata;
    metadata.tableName = table.value("name").toString();
    metadata.tableFirstColumnName = table.value("firstColumnName").toString();
    metadata.tableSecondColumnName = table.value("secondColumnName").toString();
    metadata.tableActionColumnName = table.value("actionColumnName").toString();
    for (const QJsonValue &item : table.value("items").toArray()) {
        const QJsonObject row = item.toObject();
        metadata.tableItems.append(
            {row.value("first").toString(), row.value("second").toString(), row.value("response").toString()});
    }
    if (metadata.tableName.isEmpty() || metadata.tableFirstColumnName.isEmpty() || metadata.tableItems.isEmpty()) {
        answer({{"ok", false}, {"to", to}, {"error", QStringLiteral("a table needs a name, a first column and rows")}});
        return;
    }
    send(to, table.value("text").toString(), metadata);
}

// Waits until `count` received messages that no earlier wait reported are
// in the store, or the time-out passed; answers with those messages.
void HeadlessDriver::waitMessages(int count, int timeoutMs)
{
    if (ZemvoRuntime::signedInUserName().isEmpty()) {
        answer({{"ok", false}, {"error", QStringLiteral("not signed in")}, {"messages", QJsonArray()}});
        return;
    }
    m_waitCount = count;
    m_waitDeadline = QDateTime::currentMSecsSinceEpoch() + timeoutMs;
    m_poll.start();
    slotPollMessages();
}

void HeadlessDriver::slotPollMessages()
{
    QList<QJsonObject> fresh;
    ZemvoRuntime::visitMessages(QString(), [this, &fresh](ZemvoCore::ZemvoMessage *message) {
        if (message->isInbox() && !m_reported.contains(message->msgID))
            fresh.append(messageJson(message));
    });
    const bool enough = fresh.size() >= m_waitCount;
    const bool late = QDateTime::currentMSecsSinceEpoch() >= m_waitDeadline;
    if (!enough && !late)
        return;
    m_poll.stop();
    for (const QJsonObject &message : fresh)
        m_reported.insert(message.value("msgId").toString());
    answer({{"ok", enough}, {"timedOut", !enough}, {"count", int(fresh.size())}, {"messages", sortedMessages(fresh)}});
}

void HeadlessDriver::listMessages(const QString &conversation)
{
    QList<QJsonObject> messages;
    const QString vGroupID = conversation == QLatin1String("all") ? QString() : conversation;
    const int visited = ZemvoRuntime::visitMessages(
        vGroupID, [&messages](ZemvoCore::ZemvoMessage *message) { messages.append(messageJson(message)); });
    if (visited < 0) {
        answer({{"ok", false},
                {"error", ZemvoRuntime::signedInUserName().isEmpty() ? QStringLiteral("not signed in")
                                                                     : QStringLiteral("no such conversation")},
                {"messages", QJsonArray()}});
        return;
    }
    answer({{"ok", true}, {"conversation", conversation}, {"messages", sortedMessages(messages)}});
}

void HeadlessDriver::logout()
{
    m_reported.clear();
    m_calls->endForSignOut();
    logoutPushChannel();
    ZemvoRuntime::logoutMessageService(0);
    const bool wasSignedIn = ZemvoRuntime::signOut();
    answer({{"ok", true}, {"wasSignedIn", wasSignedIn}, {"storeClosed", !ZemvoDBAdapter::isOpen()}});
}

// Also at the end of input: the session and store close before the
// runtime stops, so nothing is left open or half written.
void HeadlessDriver::quit()
{
    if (m_finished)
        return;
    if (m_running.isEmpty())
        m_running = QStringLiteral("quit");
    m_calls->endForSignOut();
    logoutPushChannel();
    ZemvoRuntime::logoutMessageService(0);
    ZemvoRuntime::signOut();
    ZemvoRuntime::shutdown();
    const bool storeClosed = !ZemvoDBAdapter::isOpen();
    QJsonObject bye{{"ok", storeClosed}, {"storeClosed", storeClosed}};
    if (m_inputEnded)
        bye.insert("endOfInput", true);
    m_finished = true; // lines after the quit are not run
    answer(bye);
    ZemvoLogger::stop();
    emit signalFinished(storeClosed ? 0 : 1);
}

void HeadlessDriver::answer(QJsonObject outcome)
{
    outcome.insert("type", "answer");
    outcome.insert("command", m_running);
    outcome.insert("events", m_events);
    m_running.clear();
    m_events = QJsonArray();
    JsonLineWriter::write(outcome);
    // The next command starts from the event loop, not inside this answer.
    QMetaObject::invokeMethod(this, &HeadlessDriver::runNext, Qt::QueuedConnection);
}

void HeadlessDriver::event(const QJsonObject &event)
{
    if (m_running.isEmpty()) {
        QJsonObject line = event;
        line.insert("type", "event");
        JsonLineWriter::write(line);
        return;
    }
    m_events.append(event);
}
