/*
 * Turns the edit, reaction, location and inspection commands into answers sent through
 * signalAnswer. execute checks the sign-in and picks a handler. A handler that sends returns at
 * once, leaving a connection to the manager's report and a running timer; whichever fires first
 * reaches finish, which takes both down and then answers. The inspecting commands and refused
 * arguments answer directly and leave that state alone. The connections and the timer are shared
 * by the sends, so a send must have been answered before the next one starts.
 */
#include "HeadlessEdits.h"

#include "ZemvoConvo.h"
#include "ZemvoEditMgr.h"
#include "ZemvoLocationMgr.h"
#include "ZemvoMessage.h"
#include "ZemvoReactionItem.h"
#include "ZemvoReactionList.h"
#include "ZemvoReactionUserList.h"
#include "ZemvoRuntime.h"
#include "ZemvoUser.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QSortFilterProxyModel>

using ZemvoCore::ZemvoEditMgr;
using ZemvoCore::ZemvoLocationMgr;
using ZemvoCore::ZemvoReactionList;
using ZemvoCore::ZemvoRuntime;

namespace {

constexpr int kTimeoutMs = 30000;

// The reactions as the window lists them, most votes first.
QJsonArray reactionsJson(ZemvoReactionList *list)
{
    QJsonArray reactions;
    // A message without a reaction list gives a null view, which ends the loop before its first
    // row. The result is then an empty array, so describe can pass its pointer unchecked.
    QSortFilterProxyModel *view = list ? list->sortedByVotes() : nullptr;
    for (int row = 0; view && row < view->rowCount(); ++row) {
        const QModelIndex at = view->index(row, 0);
        // The voters travel as a model pointer inside the variant. If the role holds something
        // else, value() gives null and the reaction is still listed, with no names.
        auto *voters = at.data(ZemvoReactionList::SortedModelRole).value<QSortFilterProxyModel *>();
        QJsonArray names;
        for (int v = 0; voters && v < voters->rowCount(); ++v)
            names.append(voters->index(v, 0).data(ZemvoCore::ZemvoReactionUserList::UserNameRole).toString());
        reactions.append(QJsonObject{{"emoji", at.data(ZemvoReactionList::UnicodeIDRole).toString()},
                                     {"shortcut", at.data(ZemvoReactionList::ShortcutRole).toString()},
                                     {"votes", int(at.data(ZemvoReactionList::TotalVotedRole).toUInt())},
                                     {"selfVoted", at.data(ZemvoReactionList::SelfVotedRole).toBool()},
                                     {"voters", names},
                                     {"votersText", at.data(ZemvoReactionList::SortedUsersListRole).toString()}});
    }
    return reactions;
}

// An unknown sender gives an empty object, not a null, so the answer keeps the same shape.
QJsonObject liveLocationJson(ZemvoCore::ZemvoUser *user)
{
    if (!user)
        return {};
    return {{"msgId", user->getLocationShareMsgID()},
            {"expiration", double(user->getLocationShareExpiration())},
            {"latitude", user->getLocationShareLatitude()},
            {"longitude", user->getLocationShareLongitude()}};
}

// From now on every change of the model is checked against the rules of
// Qt's item models; a broken rule ends the driver. The checker goes with
// the model.
void checkModel(QAbstractItemModel *model)
{
    // The tester also checks the model as it stands when it is created. Fatal mode ends the
    // process through qFatal, so a broken rule shows up as a driver that stops, not as an answer
    // with an error.
    new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::Fatal, model);
}

// The list, its sorted views and the voters of each reaction, also of the
// reactions added later.
void checkReactionModels(ZemvoReactionList *list)
{
    checkModel(list);
    checkModel(list->sortedByType());
    checkModel(list->sortedByVotes());
    // Takes the arguments of rowsInserted, so one lambda serves the rows already there and the
    // later ones. Both bounds are inclusive: three existing rows are 0 to 2, and an empty list
    // gives 0 to -1, which checks nothing.
    const auto checkVoters = [list](const QModelIndex &, int first, int last) {
        for (int row = first; row <= last; ++row) {
            if (ZemvoCore::ZemvoReactionItem *item = list->at(row)) {
                checkModel(item->voters());
                checkModel(item->voters()->sortedModel());
            }
        }
    };
    checkVoters({}, 0, list->rowCount() - 1);
    // The list is also the context object, so the connection ends with it and the captured pointer
    // is not used afterwards.
    QObject::connect(list, &QAbstractItemModel::rowsInserted, list, checkVoters);
}

// Reads the number in the C locale: "48.5" is accepted, "48,5" is not. Empty text fails too, which
// is how a missing argument gets refused.
bool toDouble(const QString &text, double *value)
{
    bool ok = false;
    *value = text.toDouble(&ok);
    return ok;
}

} // namespace

HeadlessEdits::HeadlessEdits(QObject *parent) : QObject(parent)
{
    m_timeout.setSingleShot(true);
    // Timing out goes through finish, so a report that comes later finds no connection and cannot
    // answer a second time.
    connect(&m_timeout, &QTimer::timeout, this,
            [this] { finish({{"ok", false}, {"error", QStringLiteral("timed out")}}); });
}

// Must agree with the branches in execute: a name added only here would fall into the last branch
// and run as "message".
bool HeadlessEdits::handles(const QString &name)
{
    static const QStringList names{"edit", "react", "share-location", "message", "check-reactions"};
    return names.contains(name);
}

void HeadlessEdits::execute(const HeadlessCommand &command)
{
    // The handlers use both managers without testing them, so this check has to come before the
    // dispatch.
    if (!ZemvoRuntime::getEditMgr() || !ZemvoRuntime::getLocationMgr()
        || ZemvoRuntime::signedInUserName().isEmpty()) {
        emit signalAnswer({{"ok", false}, {"error", QStringLiteral("not signed in")}});
        return;
    }
    const QString &name = command.name;
    if (name == QLatin1String("edit"))
        edit(command.arguments);
    else if (name == QLatin1String("react"))
        react(command.arguments);
    else if (name == QLatin1String("share-location"))
        shareLocation(command.arguments);
    else if (name == QLatin1String("check-reactions"))
        checkReactions(command.arguments.value(0), command.arguments.value(1));
    else
        describe(command.arguments.value(0), command.arguments.value(1));
}

void HeadlessEdits::edit(const QStringList &arguments)
{
    awaitSent(ZemvoRuntime::getEditMgr()->sendTextEditStart(arguments.value(0), arguments.value(1),
                                                            arguments.value(2)));
}

void HeadlessEdits::react(const QStringList &arguments)
{
    const QString direction = arguments.value(2);
    // The call below turns the direction into a flag by comparing it with "add". Without this
    // check a misspelt "add" would remove the reaction.
    if (direction != QLatin1String("add") && direction != QLatin1String("remove")) {
        emit signalAnswer({{"ok", false}, {"error", QStringLiteral("react takes add or remove")}});
        return;
    }
    awaitSent(ZemvoRuntime::getEditMgr()->sendReactionStart(arguments.value(0), arguments.value(1),
                                                            arguments.value(3), direction == QLatin1String("add")));
}

void HeadlessEdits::shareLocation(const QStringList &arguments)
{
    double latitude = 0, longitude = 0, expiration = 0;
    // The limits themselves are valid: latitude 90 and longitude -180 pass, 90.5 is refused. The
    // end of sharing is parsed as a double and later cut to a whole number, so 100.9 becomes 100.
    if (!toDouble(arguments.value(1), &latitude) || !toDouble(arguments.value(2), &longitude)
        || !toDouble(arguments.value(3), &expiration) || qAbs(latitude) > 90 || qAbs(longitude) > 180) {
        emit signalAnswer({{"ok", false}, {"error", QStringLiteral("not a position and an end of sharing")}});
        return;
    }
    const QString vGroupID = arguments.value(0);
    const QString liveUpdateOf = arguments.value(4);
    // A fifth argument names the location message to update. That goes out as an edit, so its
    // answer comes from awaitSent and carries "applied", which the answer for a new location
    // lacks.
    if (!liveUpdateOf.isEmpty()) {
        awaitSent(ZemvoRuntime::getEditMgr()->sendLocationEditStart(vGroupID, liveUpdateOf, latitude, longitude,
                                                                    qint64(expiration)));
        return;
    }
    ZemvoLocationMgr *manager = ZemvoRuntime::getLocationMgr();
    m_connections << connect(manager, &ZemvoLocationMgr::signalLocationSent, this,
                             [this](const QString &, const QString &msgID, bool ok) {
                                 finish({{"ok", ok}, {"msgId", msgID}});
                             });
    const QString error = manager->sendLocationStart(vGroupID, latitude, longitude, qint64(expiration));
    // The connection already exists here, so the error has to go through finish. A bare
    // signalAnswer would leave it behind to answer a later location command.
    if (!error.isEmpty()) {
        finish({{"ok", false}, {"error", error}});
        return;
    }
    m_timeout.start(kTimeoutMs);
}

void HeadlessEdits::awaitSent(const QString &error)
{
    // Nothing is connected yet and the timer is not running, so there is nothing for finish to
    // clear.
    if (!error.isEmpty()) {
        emit signalAnswer({{"ok", false}, {"error", error}});
        return;
    }
    // The first report to arrive becomes the answer; its message id is passed on, not compared
    // with the command's.
    m_connections << connect(ZemvoRuntime::getEditMgr(), &ZemvoEditMgr::signalEditSent, this,
                             [this](const QString &, const QString &msgID, bool ok, bool applied) {
                                 finish({{"ok", ok}, {"msgId", msgID}, {"applied", applied}});
                             });
    m_timeout.start(kTimeoutMs);
}

void HeadlessEdits::checkReactions(const QString &vGroupID, const QString &msgID)
{
    ZemvoCore::ZemvoConvo *convo = ZemvoCore::getConvoWithVGroupID(vGroupID);
    ZemvoCore::ZemvoMessage *message = convo ? convo->getMessageWithMsgID(msgID) : nullptr;
    // Needs a reaction list that already exists, as the checkers attach to its models.
    if (!message || !message->reactions) {
        emit signalAnswer({{"ok", false}, {"error", QStringLiteral("no reactions on that message")}});
        return;
    }
    checkReactionModels(message->reactions);
    // Counts rows, one for each reaction, not votes: one emoji with three votes and another with
    // one give 2.
    emit signalAnswer({{"ok", true}, {"reactions", message->reactions->rowCount()}});
}

void HeadlessEdits::describe(const QString &vGroupID, const QString &msgID)
{
    ZemvoCore::ZemvoConvo *convo = ZemvoCore::getConvoWithVGroupID(vGroupID);
    ZemvoCore::ZemvoMessage *message = convo ? convo->getMessageWithMsgID(msgID) : nullptr;
    if (!message) {
        emit signalAnswer({{"ok", false}, {"error", QStringLiteral("no such message")}});
        return;
    }
    // Answers from what this device holds, without waiting. The message's own position and the
    // sender's live one are separate values; the live one carries its own message id because it
    // may stem from another message.
    emit signalAnswer({{"ok", true},
                       {"msgId", message->getMsgID()},
                       {"body", message->bodyText},
                       {"edited", message->isContentEdited},
                       {"editTimestamp", double(message->editTimestamp)},
                       {"reactions", reactionsJson(message->reactions)},
                       {"latitude", message->latitude},
                       {"longitude", message->longitude},
                       {"shareExpiration", double(message->shareExpiration)},
                       {"senderLiveLocation", liveLocationJson(message->getSenderUser())}});
}

// Cleans up before emitting, because a slot on signalAnswer may start the next command within the
// call. Clearing afterwards would drop that command's connection and stop its timer.
void HeadlessEdits::finish(QJsonObject answer)
{
    for (const QMetaObject::Connection &connection : qAsConst(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_timeout.stop();
    emit signalAnswer(answer);
}
