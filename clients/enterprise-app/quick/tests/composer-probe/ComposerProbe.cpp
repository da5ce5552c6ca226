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

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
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

void answer(bool ok, QJsonObject fields, const QString &error = QString())
{
    fields.insert("type", "answer");
    fields.insert("command", "compose");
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
                                {"sending", model->data(index, MessageModel::SendingMsgRole).toBool()}});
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
        answer(false, {}, QStringLiteral("compose <conversation id> <mention user id> <mention name> <text>"));
        return;
    }
    QString error;
    if (!ensureWindow(&error)) {
        answer(false, {}, error);
        return;
    }
    const QString vGroupID = head.at(0);
    ActiveConvoController *open = m_quick->convoActivator();
    if (!waitForRow(vGroupID) || !open->activateConvo(vGroupID)) {
        answer(false, {}, QStringLiteral("no such conversation"));
        return;
    }
    QMetaObject::invokeMethod(zemvoQuickMain::mainWindow(), "compose",
                              Q_ARG(QVariant, piecesOf(text, head.at(1), head.at(2))));
    const QPointer<ConvoItem> item = open->currentItem();
    answer(true, {{"rows", rowsOf(item ? item->getMessageModel() : nullptr)},
                  {"draft", open->getMentionString()}});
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
