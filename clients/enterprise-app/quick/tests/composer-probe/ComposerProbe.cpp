#include "ComposerProbe.h"

#include "HeadlessDriver.h"
#include "JsonLineWriter.h"

#include "ActiveConvoController.h"
#include "ConvoItem.h"
#include "ConvoModelMgr.h"
#include "MessageModel.h"
#include "zemvoMain.h"
#include "zemvoQuickMain.h"

#include "ZemvoConvoList.h"
#include "ZemvoEditMgr.h"
#include "ZemvoRuntime.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJSValue>
#include <QJsonArray>
#include <QJsonObject>
#include <QQuickWindow>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

namespace {

// The program's own text field. compose() types as the user would, picks
// emoji as the emoji picker does, puts mentions in through the conversation
// controller as the mention list does, and sends as the send button does.
const char *const kWindow = R"(
import QtQuick 2.15
import QtQuick.Window 2.15
import "qrc:/qml/Composer"
Window {
    width: 480; height: 120
    signal newMessageEntered()
    signal sigReactionEdit(string msgId, string unicodeId, bool isAdded)
    signal fileDropped(var urls)
    // The progress the front controller reports, as the main window gets it.
    property var transfers: []
    function updateFileProgressBar(uuid, status, progress, name) {
        transfers.push({"uuid": uuid, "status": status, "progress": progress, "name": name})
    }
    function dropFiles(urls) { fileDropped(urls) }
    // The share dialog's Upload, for every staged file.
    function showFileShareDialog() {
        for (var i = 0; i < filePrepareModel.count; ++i) {
            filePrepareModel.updateData(i, "convo", convoActivator.vgroupID)
            filePrepareModel.updateData(i, "accepted", true)
        }
    }
    MessageEntryTextArea { id: field; anchors.fill: parent }
    function compose(pieces) {
        for (var i = 0; i < pieces.length; ++i) {
            var piece = pieces[i]
            field.cursorPosition = field.length
            if (piece.kind === "mention")
                convoActivator.addMention(field.length, piece.name, piece.userId)
            else if (piece.kind === "emoji")
                field.insertEmoji(piece.name)
            else
                field.insert(field.length, piece.text)
        }
        newMessageEntered()
    }
    // The open conversation's rows as bindings read them, with each
    // message's reactions, most votes first.
    Repeater {
        id: rows
        model: convoMessages
        delegate: Item {
            property string rowMsgId: msgId
            property bool reacted: reactionExist
            property alias votes: voteRows
            Repeater {
                id: voteRows
                model: reactionModelByVotes
                delegate: Item {
                    property string emoji: d_unicodeID
                    property int count: d_totalVoted
                    property bool mine: d_selfVoted
                }
            }
        }
    }
    function react(msgId, unicodeId, isAdded) { sigReactionEdit(msgId, unicodeId, isAdded) }
    function reactionsOf(id) {
        for (var i = 0; i < rows.count; ++i) {
            var row = rows.itemAt(i)
            if (!row || row.rowMsgId !== id)
                continue
            var list = []
            for (var j = 0; j < row.votes.count; ++j) {
                var vote = row.votes.itemAt(j)
                list.push({"emoji": vote.emoji, "votes": vote.count, "selfVoted": vote.mine})
            }
            return {"found": true, "reacted": row.reacted, "reactions": list}
        }
        return {"found": false, "reacted": false, "reactions": []}
    }
}
)";

// The text with "{}" for the mention and "{name}" for an emoji picked by
// its name, as the window's pieces.
QVariantList piecesOf(const QString &text, const QString &mentionUserId, const QString &mentionName)
{
    QVariantList pieces;
    int from = 0;
    while (from < text.size()) {
        const int open = text.indexOf(QLatin1Char('{'), from);
        const int close = open < 0 ? -1 : text.indexOf(QLatin1Char('}'), open);
        if (close < 0) {
            pieces.append(QVariantMap{{"kind", "text"}, {"text", text.mid(from)}});
            break;
        }
        if (open > from)
            pieces.append(QVariantMap{{"kind", "text"}, {"text", text.mid(from, open - from)}});
        const QString name = text.mid(open + 1, close - open - 1);
        if (name.isEmpty())
            pieces.append(QVariantMap{{"kind", "mention"}, {"name", mentionName}, {"userId", mentionUserId}});
        else
            pieces.append(QVariantMap{{"kind", "emoji"}, {"name", name}});
        from = close + 1;
    }
    return pieces;
}

void answer(const QString &command, bool ok, QJsonObject fields, const QString &error = QString())
{
    fields.insert("type", "answer");
    fields.insert("command", command);
    fields.insert("ok", ok);
    if (!error.isEmpty())
        fields.insert("error", error);
    JsonLineWriter::write(fields);
}

QJsonArray rowsOf(MessageModel *model)
{
    QJsonArray rows;
    for (int i = 0; model && i < model->rowCount(); ++i) {
        const QModelIndex index = model->index(i);
        rows.append(QJsonObject{{"text", model->data(index, MessageModel::PlainMsgRole).toString()},
                                {"inbox", model->data(index, MessageModel::MsgInboxRole).toBool()},
                                {"sending", model->data(index, MessageModel::SendingMsgRole).toBool()},
                                {"sent", model->data(index, MessageModel::SentMsgRole).toBool()},
                                {"fileName", model->data(index, MessageModel::FileFileNameRole).toString()},
                                {"fileSize", model->data(index, MessageModel::FileHrFileSizeRole).toString()},
                                {"fileType", model->data(index, MessageModel::FileHrFileTypeRole).toString()},
                                {"fileTypeColor", model->data(index, MessageModel::FileTypeColorRole).toString()},
                                {"cloudFileName", model->data(index, MessageModel::FileCloudFileNameRole).toString()}});
    }
    return rows;
}

} // namespace

ComposerProbe::ComposerProbe(HeadlessDriver *driver, QString dataDir, QObject *parent)
    : QObject(parent)
    , m_driver(driver)
    , m_dataDir(std::move(dataDir))
{
}

ComposerProbe::~ComposerProbe()
{
    tearDown();
}

void ComposerProbe::slotLine(const QString &line)
{
    if (line.startsWith(QLatin1String("compose "))) {
        compose(line.mid(int(qstrlen("compose "))));
        return;
    }
    if (line.startsWith(QLatin1String("edit "))) {
        editMessage(line.mid(int(qstrlen("edit "))));
        return;
    }
    if (line.startsWith(QLatin1String("react "))) {
        react(line.split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(1));
        return;
    }
    if (line.startsWith(QLatin1String("drop-file "))) {
        dropFile(line.split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(1));
        return;
    }
    if (line.startsWith(QLatin1String("window-reactions "))) {
        windowReactions(line.split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(1));
        return;
    }
    if (line == QLatin1String("quit") || line == QLatin1String("logout"))
        tearDown();
    m_driver->slotLine(line);
}

void ComposerProbe::slotEndOfInput()
{
    tearDown();
    m_driver->slotEndOfInput();
}

bool ComposerProbe::ensureWindow(QString *error)
{
    if (m_quick)
        return true;
    zemvoMain *controller = zemvoMain::instance();
    m_quick = std::make_unique<zemvoQuickMain>(controller, controller->preferences(), controller->dashboard());
    const QString file = QDir(m_dataDir).filePath(QStringLiteral("composer-window.qml"));
    QFile window(file);
    if (!window.open(QIODevice::WriteOnly | QIODevice::Truncate) || window.write(kWindow) < 0) {
        *error = QStringLiteral("the window file cannot be written");
        return false;
    }
    window.close();
    if (!m_quick->loadMainWindow(false, QUrl::fromLocalFile(file), {})) {
        *error = QStringLiteral("the window did not load");
        return false;
    }
    m_quick->convoModelMgr()->attachConvos(&ZemvoConvoList::instance());
    return true;
}

bool ComposerProbe::waitForRow(const QString &vGroupID)
{
    QDeadlineTimer deadline(10000);
    while (!m_quick->convoModelMgr()->findByVGroupId(vGroupID)) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

void ComposerProbe::compose(const QString &arguments)
{
    const QStringList head = arguments.section(QLatin1Char(' '), 0, 2).split(QLatin1Char(' '));
    const QString text = arguments.section(QLatin1Char(' '), 3);
    if (head.size() != 3 || text.isEmpty()) {
        answer(QStringLiteral("compose"), false, {},
               QStringLiteral("compose <conversation id> <mention user id> <mention name> <text>"));
        return;
    }
    const QString vGroupID = head.at(0);
    if (!openConvo(QStringLiteral("compose"), vGroupID))
        return;
    ActiveConvoController *open = m_quick->convoActivator();
    QMetaObject::invokeMethod(zemvoQuickMain::mainWindow(), "compose",
                              Q_ARG(QVariant, piecesOf(text, head.at(1), head.at(2))));
    const QPointer<ConvoItem> item = open->currentItem();
    answer(QStringLiteral("compose"), true, {{"rows", rowsOf(item ? item->getMessageModel() : nullptr)},
                  {"draft", open->getMentionString()}});
}

// edit <conversation id> <message id> <text>: the message is chosen for
// editing as the message menu does, the text typed in its place and sent.
// Answers what is left of the draft.
void ComposerProbe::editMessage(const QString &arguments)
{
    const QString command = QStringLiteral("edit");
    const QStringList head = arguments.section(QLatin1Char(' '), 0, 1).split(QLatin1Char(' '));
    const QString text = arguments.section(QLatin1Char(' '), 2);
    if (head.size() != 2 || text.isEmpty()) {
        answer(command, false, {}, QStringLiteral("edit <conversation id> <message id> <text>"));
        return;
    }
    if (!openConvo(command, head.at(0)))
        return;
    ActiveConvoController *open = m_quick->convoActivator();
    open->setDraftEditToMsgId(head.at(1));
    QMetaObject::invokeMethod(zemvoQuickMain::mainWindow(), "compose",
                              Q_ARG(QVariant, piecesOf(text, QString(), QString())));
    answer(command, true, {{"draft", open->getMentionString()}, {"editing", open->draftEditToMsgId()}});
}

bool ComposerProbe::openConvo(const QString &command, const QString &vGroupID)
{
    QString error;
    if (!ensureWindow(&error)) {
        answer(command, false, {}, error);
        return false;
    }
    if (!waitForRow(vGroupID) || !m_quick->convoActivator()->activateConvo(vGroupID)) {
        answer(command, false, {}, QStringLiteral("no such conversation"));
        return false;
    }
    return true;
}

QJsonObject ComposerProbe::rowReactions(const QString &msgID) const
{
    QVariant row;
    QMetaObject::invokeMethod(zemvoQuickMain::mainWindow(), "reactionsOf", Q_RETURN_ARG(QVariant, row),
                              Q_ARG(QVariant, msgID));
    if (row.canConvert<QJSValue>())
        row = row.value<QJSValue>().toVariant();
    return QJsonObject::fromVariantMap(row.toMap());
}

// react <conversation id> <message id> <emoji> <add | remove>: the window
// asks for the vote; answers once the send is over, with the row as the
// window then shows it.
void ComposerProbe::react(const QStringList &arguments)
{
    const QString command = QStringLiteral("react");
    const QString direction = arguments.value(3);
    if (arguments.size() != 4 || (direction != QLatin1String("add") && direction != QLatin1String("remove"))) {
        answer(command, false, {}, QStringLiteral("react <conversation id> <message id> <emoji> <add | remove>"));
        return;
    }
    if (!openConvo(command, arguments.at(0)))
        return;
    ZemvoCore::ZemvoEditMgr *edits = ZemvoCore::ZemvoRuntime::getEditMgr();
    if (!edits) {
        answer(command, false, {}, QStringLiteral("not signed in"));
        return;
    }
    bool over = false, ok = false, applied = false;
    const QMetaObject::Connection sent = connect(
        edits, &ZemvoCore::ZemvoEditMgr::signalEditSent, this,
        [&, msgID = arguments.at(1)](const QString &, const QString &of, bool wasOk, bool wasApplied) {
            if (of != msgID)
                return;
            over = true;
            ok = wasOk;
            applied = wasApplied;
        });
    QMetaObject::invokeMethod(zemvoQuickMain::mainWindow(), "react", Q_ARG(QVariant, arguments.at(1)),
                              Q_ARG(QVariant, arguments.at(2)), Q_ARG(QVariant, direction == QLatin1String("add")));
    QDeadlineTimer deadline(30000);
    while (!over && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    disconnect(sent);
    // The row's bindings follow the change in the next turns of the loop.
    QCoreApplication::processEvents();
    answer(command, over && ok, {{"applied", applied}, {"row", rowReactions(arguments.at(1))}},
           over ? QString() : QStringLiteral("the reaction was not sent"));
}

// window-reactions <conversation id> <message id>: the message's row as the
// window's bindings show it.
void ComposerProbe::windowReactions(const QStringList &arguments)
{
    const QString command = QStringLiteral("window-reactions");
    if (arguments.size() != 2) {
        answer(command, false, {}, QStringLiteral("window-reactions <conversation id> <message id>"));
        return;
    }
    if (!openConvo(command, arguments.at(0)))
        return;
    QCoreApplication::processEvents();
    answer(command, true, {{"row", rowReactions(arguments.at(1))}});
}

// drop-file <conversation id> <path>: the file is dropped on the window,
// as a drop on the conversation view gives it; answers once its row is
// sent (or after two minutes), with the rows and the progress reported.
void ComposerProbe::dropFile(const QStringList &arguments)
{
    const QString command = QStringLiteral("drop-file");
    if (arguments.size() != 2) {
        answer(command, false, {}, QStringLiteral("drop-file <conversation id> <path>"));
        return;
    }
    if (!openConvo(command, arguments.at(0)))
        return;
    const QString name = QFileInfo(arguments.at(1)).fileName();
    QMetaObject::invokeMethod(zemvoQuickMain::mainWindow(), "dropFiles",
                              Q_ARG(QVariant, QVariantList{QUrl::fromLocalFile(arguments.at(1))}));
    const QPointer<ConvoItem> item = m_quick->convoActivator()->currentItem();
    const auto sentRow = [&]() {
        MessageModel *model = item ? item->getMessageModel() : nullptr;
        for (int i = 0; model && i < model->rowCount(); ++i) {
            const QModelIndex index = model->index(i);
            if (model->data(index, MessageModel::FileFileNameRole).toString() == name
                && model->data(index, MessageModel::SentMsgRole).toBool())
                return true;
        }
        return false;
    };
    QDeadlineTimer deadline(120000);
    while (!sentRow() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const QVariant transfers = zemvoQuickMain::mainWindow()->property("transfers");
    answer(command, sentRow(),
           {{"rows", rowsOf(item ? item->getMessageModel() : nullptr)},
            {"transfers", QJsonArray::fromVariantList(transfers.value<QJSValue>().toVariant().toList())}},
           sentRow() ? QString() : QStringLiteral("the file was not sent"));
}

// The window's models follow the store's conversations: they go before
// the driver closes the store.
void ComposerProbe::tearDown()
{
    if (!m_quick)
        return;
    m_quick->convoModelMgr()->detachConvos();
    m_quick.reset();
    delete zemvoMain::existing();
}
