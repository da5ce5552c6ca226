#include "HeadlessOneToOne.h"

#include "ZemvoConvo.h"
#include "ZemvoOneToOneMgr.h"
#include "ZemvoRuntime.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

using ZemvoCore::ZemvoConvo;
using ZemvoCore::ZemvoOneToOneMgr;
using ZemvoCore::ZemvoRuntime;

namespace {

constexpr int kPollMs = 50;
constexpr int kTimeoutMs = 30000;

} // namespace

HeadlessOneToOne::HeadlessOneToOne(QObject *parent)
    : QObject(parent)
{
    m_poll.setInterval(kPollMs);
    m_timeout.setSingleShot(true);
    connect(&m_poll, &QTimer::timeout, this, [this] {
        if (m_done && m_done())
            finish(m_answer);
    });
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        QJsonObject late = m_answer;
        late.insert("ok", false);
        late.insert("error", QStringLiteral("timed out"));
        finish(late);
    });
}

bool HeadlessOneToOne::handles(const QString &name)
{
    static const QStringList names{"open-one-to-one", "delete-one-to-one", "pin"};
    return names.contains(name);
}

void HeadlessOneToOne::execute(const HeadlessCommand &command)
{
    const QString &name = command.name;
    if (!ZemvoRuntime::getOneToOneMgr() || ZemvoRuntime::signedInUserName().isEmpty()) {
        emit signalAnswer({{"ok", false}, {"error", QStringLiteral("not signed in")}});
        return;
    }
    const QString argument = command.arguments.value(0);
    if (name == QLatin1String("open-one-to-one"))
        open(argument);
    else if (name == QLatin1String("delete-one-to-one"))
        remove(argument);
    else if (name == QLatin1String("pin") && (command.arguments.value(1) == QLatin1String("on")
                                               || command.arguments.value(1) == QLatin1String("off")))
        pin(argument, command.arguments.value(1) == QLatin1String("on"));
    else
        emit signalAnswer({{"ok", false}, {"error", QStringLiteral("pin takes on or off")}});
}

// A directory pick makes the user's row; the manager then asks the server.
void HeadlessOneToOne::open(const QString &userId)
{
    int status = 0;
    if (!ZemvoCore::createUserWithUsername(userId, status) || status != 1) {
        emit signalAnswer({{"ok", false}, {"error", QStringLiteral("not a valid user")}});
        return;
    }
    ZemvoOneToOneMgr *manager = ZemvoRuntime::getOneToOneMgr();
    m_connections << connect(manager, &ZemvoOneToOneMgr::oneToOneCreated, this, [this](const QString &vGroupID) {
        finish({{"ok", true}, {"vGroupId", vGroupID}});
    });
    m_connections << connect(manager, &ZemvoOneToOneMgr::signalCreationFailure, this,
                             [this](const QString &error) { finish({{"ok", false}, {"error", error}}); });
    m_timeout.start(kTimeoutMs);
    manager->createOneToOne(userId, 0, 0);
}

void HeadlessOneToOne::remove(const QString &vGroupID)
{
    if (!ZemvoCore::getConvoWithVGroupID(vGroupID)) {
        emit signalAnswer({{"ok", false}, {"error", QStringLiteral("no such conversation")}});
        return;
    }
    awaitOutcome([vGroupID] { return !ZemvoCore::getConvoWithVGroupID(vGroupID); }, {{"ok", true}});
    ZemvoRuntime::getOneToOneMgr()->deleteOneToOneStart(vGroupID);
}

void HeadlessOneToOne::pin(const QString &vGroupID, bool pinned)
{
    awaitOutcome(
        [vGroupID, pinned] {
            ZemvoConvo *convo = ZemvoCore::getConvoWithVGroupID(vGroupID);
            return convo && convo->isPinned() == pinned;
        },
        {{"ok", true}, {"pinned", pinned}});
    ZemvoRuntime::getOneToOneMgr()->modifyPrivatePropertiesStart(vGroupID, pinned);
}

void HeadlessOneToOne::awaitOutcome(std::function<bool()> done, QJsonObject answer)
{
    m_done = std::move(done);
    m_answer = answer;
    m_connections << connect(ZemvoRuntime::getOneToOneMgr(), &ZemvoOneToOneMgr::signalError, this,
                             [this](const QString &error, const QString &detail) {
                                 finish({{"ok", false}, {"error", error}, {"detail", detail}});
                             });
    m_timeout.start(kTimeoutMs);
    m_poll.start();
}

void HeadlessOneToOne::finish(QJsonObject answer)
{
    for (const QMetaObject::Connection &connection : qAsConst(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_poll.stop();
    m_timeout.stop();
    m_done = nullptr;
    emit signalAnswer(answer);
}
