/*
 * Takes commands as lines of text and answers those it knows with one JSON line, running them on
 * the real controllers over the driver's session. slotLine() tries handles(), which passes on to
 * handlesWindowAction() and then handlesWindowState(); a line that none of them takes goes to the
 * HeadlessDriver. ensureControllers() builds the controllers on first need, but window-message and
 * save-logs want a successful "window" first. tearDown() removes the controllers before the driver
 * hears of quit, logout or the end of input.
 */
#include "ControllerProbe.h"

#include "HeadlessDriver.h"
#include "JsonLineWriter.h"

#include "ActiveConvoController.h"
#include "ConvoItem.h"
#include "DString.h"
#include "ConvoModel.h"
#include "ConvoModelMgr.h"
#include "DashboardData.h"
#include "MessageItem.h"
#include "MessageModel.h"
#include "ZemvoReactionItem.h"
#include "ZemvoReactionList.h"
#include "CoachMarkMgr.h"
#include "QRCodeReader.h"
#include "zemvoMain.h"
#include "zemvoQuickMain.h"

#include "ZemvoConvo.h"
#include "ZemvoConvoDirectory.h"
#include "ZemvoConvoList.h"
#include "ZemvoError.h"
#include "ZemvoMessage.h"
#include "ZemvoUser.h"
#include "ZemvoUserList.h"

#include <QFile>
#include <QGenericArgument>
#include <QJsonArray>
#include <QJsonObject>
#include <QEventLoop>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QQmlContext>
#include <QSortFilterProxyModel>
#include <QTimer>
#include <QStringList>
#include <QUrl>

#include <memory>

namespace {

// A save whose report has not come within these 30 s is answered with "reports" 0.
constexpr int kSaveLogsWaitMs = 30000;

// The main window as far as the actions go: its signals, emitted as the
// message view and a bot's button emit them, and the boxes it is asked to
// show, kept.
const char *const kWindow = R"(
import QtQuick 2.15
import QtQuick.Window 2.15
Window {
    property var boxes: []
    signal starTagMessage(string vgroupID, string msgID, int index, bool isStarred)
    signal messageDeleteMessage(string vgroupID, string msgID, bool isRecall)
    signal create1To1ViaButton(string userAlias, string userHash, int ttl, int bor, string msgToSend)
    signal buttonResponse(string bname, string vgroupID)
    function showMessageBox(msg, title, buttons, callback, forceDialog) { boxes.push(title + ": " + msg) }
    function showNewMessageBox(msg, title, buttons, primaryIndex, callback, maxWidth, maxHeight, alignCenter,
                               titleColor) { boxes.push(title + ": " + msg) }
    function showErrorDetail(detail, unused, msg, buttons, callback) { boxes.push(msg + ": " + detail) }
}
)";

// How long a window may take to draw before the probe gives up.
constexpr int kGrabLimitMs = 60000;

// The fixed keys are inserted into the caller's fields last, so they win over fields of the same
// name. "error" is present only when there is text for it.
void answer(const QString &command, bool ok, QJsonObject fields, const QString &error = QString())
{
    fields.insert("type", "answer");
    fields.insert("command", command);
    fields.insert("ok", ok);
    if (!error.isEmpty())
        fields.insert("error", error);
    JsonLineWriter::write(fields);
}

// The user IDs of the recipients a message's error records name (by the
// user list's key), sorted; a record that names nobody known counts as "".
QJsonArray failedRecipients(ZemvoCore::ZemvoMessage *message)
{
    QStringList users;
    for (ZemvoCore::ZemvoError *error : message->getErrors()) {
        // The cast gives null for a missing item as well as for one that is no user, and both
        // become an empty string.
        auto *user = dynamic_cast<ZemvoCore::ZemvoUser *>(ZemvoUserList::instance().getItem(error->userRef()));
        users.append(user ? user->getUserID() : QString());
    }
    // Makes the answer independent of the order of the records: "b", an unknown one and "a" come
    // out as "", "a", "b".
    users.sort();
    return QJsonArray::fromStringList(users);
}

// The reactions a row of the window's message list shows, most votes first.
QJsonArray windowReactions(MessageItem *item)
{
    QJsonArray reactions;
    // The item, its reactions and the list may each be missing. Then view stays null, the loop
    // does not run and the answer is an empty array.
    ZemvoCore::ZemvoReactionList *list = item && item->hasReactions() ? item->reactionList() : nullptr;
    QSortFilterProxyModel *view = list ? list->sortedByVotes() : nullptr;
    for (int row = 0; view && row < view->rowCount(); ++row) {
        const QModelIndex at = view->index(row, 0);
        // The vote count goes through int because QJsonValue has no constructor for an unsigned
        // int.
        reactions.append(QJsonObject{{"emoji", at.data(ZemvoCore::ZemvoReactionList::UnicodeIDRole).toString()},
                                     {"votes", int(at.data(ZemvoCore::ZemvoReactionList::TotalVotedRole).toUInt())}});
    }
    return reactions;
}

// Runs the event loop until `signal` of `sender` comes; false when the
// limit passed first.
template <typename Sender, typename Signal>
bool waitFor(Sender *sender, Signal signal)
{
    // A signal emitted before the connection below is missed, so the caller must get here before
    // it can come.
    QEventLoop loop;
    bool arrived = false;
    // The loop is the connection's context: the connection ends with it, and the lambda cannot run
    // later on locals that are gone.
    QObject::connect(sender, signal, &loop, [&] {
        arrived = true;
        loop.quit();
    });
    // When the timer is what ends the loop, arrived is still false and the caller learns of the
    // timeout.
    QTimer::singleShot(kGrabLimitMs, &loop, &QEventLoop::quit);
    loop.exec();
    return arrived;
}

// The item as the scene graph draws it: after the window's first frame,
// which the event loop brings, its grab.
QImage grabbed(QQuickWindow *window, QQuickItem *item)
{
    if (!waitFor(window, &QQuickWindow::frameSwapped))
        return QImage();
    // The shared pointer keeps the result alive while its ready signal is awaited. A null image
    // from this function is how answerQRCode() learns that nothing was drawn.
    const QSharedPointer<QQuickItemGrabResult> result = item->grabToImage();
    if (!result || !waitFor(result.data(), &QQuickItemGrabResult::ready))
        return QImage();
    return result->image();
}

} // namespace

// The driver is borrowed, not owned: it has to live as long as lines can still arrive here.
ControllerProbe::ControllerProbe(HeadlessDriver *driver, QObject *parent)
    : QObject(parent)
    , m_driver(driver)
{
}

ControllerProbe::~ControllerProbe()
{
    // Covers a probe that is destroyed without a closing line or the end of input.
    tearDown();
}

void ControllerProbe::slotLine(const QString &line)
{
    if (handles(line))
        return;
    // handles() takes neither word, so the driver still gets the line, after the controllers that
    // run on its session are gone.
    if (line == QLatin1String("quit") || line == QLatin1String("logout"))
        tearDown();
    m_driver->slotLine(line);
}

void ControllerProbe::slotEndOfInput()
{
    // The same order as for quit: controllers first, then the driver.
    tearDown();
    m_driver->slotEndOfInput();
}

bool ControllerProbe::handles(const QString &line)
{
    // Runs of spaces count as one, and a blank line gives an empty command that matches nothing.
    // Commands are matched together with their word count, so "window-message g1", one argument
    // short, is not refused here but goes on to the driver.
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString command = words.value(0);
    if (command == QLatin1String("server-connected") && words.size() == 2) {
        ensureControllers();
        // A word other than "on" counts as off. The answer reads the state back from the dashboard
        // instead of echoing the word.
        zemvoMain::instance()->dashboard()->slotIsServerConnected(words.at(1) == QLatin1String("on"));
        answer(command, true, {{"connected", zemvoMain::instance()->dashboard()->isServerConnected()}});
        return true;
    }
    if ((command == QLatin1String("message-errors") || command == QLatin1String("resend")) && words.size() == 3) {
        ensureControllers();
        ZemvoCore::ZemvoConvo *convo = ZemvoCore::getConvoWithVGroupID(words.at(1));
        // An unknown conversation and an unknown message give the same answer.
        ZemvoCore::ZemvoMessage *message = convo ? convo->getMessageWithMsgID(words.at(2)) : nullptr;
        if (!message) {
            answer(command, false, {}, QStringLiteral("no such message"));
            return true;
        }
        // The resend comes before the records are read, so "failedFor" shows what the message
        // carries once the slot has returned; message-errors skips this step and just reads.
        if (command == QLatin1String("resend"))
            zemvoMain::instance()->slotResendSelectedMessagesSlot(false, words.at(1), QStringList{words.at(2)});
        answer(command, true, {{"failedFor", failedRecipients(message)}});
        return true;
    }
    if (command == QLatin1String("window") && words.size() == 1) {
        ensureControllers();
        // The session's lists join the window's models as they do when the
        // controller's own sign-in completes.
        if (!m_windowLoaded && !zemvoQuickMain::mainWindow()
            && (m_windowLoaded = m_quick->loadMainWindow(false)))
            m_quick->attachSessionModels(ZemvoCore::getConvoList());
        // A repeated "window" finds the flag set and answers true without loading again. If
        // ensureWindow() has already loaded its small window, nothing more is loaded and the
        // answer is false.
        answer(command, m_windowLoaded, {}, m_windowLoaded ? QString() : QStringLiteral("the window did not load"));
        return true;
    }
    if (command == QLatin1String("window-message") && words.size() == 3) {
        answerWindowMessage(words.at(1), words.at(2));
        return true;
    }
    if (command == QLatin1String("list-rows") && words.size() == 1) {
        ensureControllers();
        answerRows(command);
        return true;
    }
    if (command == QLatin1String("open-row") && words.size() == 2) {
        ensureControllers();
        // The answer lists all rows again, so the effect of opening shows in "open" and
        // "convoState" as well.
        m_quick->convoActivator()->activateConvo(words.at(1), true);
        answerRows(command);
        return true;
    }
    if (command == QLatin1String("create-room-window") && words.size() == 3) {
        ensureControllers();
        // The command's arguments change places: its second goes in first and its first goes in
        // fourth. The answer says that the slot was called, not that a room came of it.
        m_quick->slotCreateSecureRoom(words.at(2), QString(), 0, words.at(1), QString(), 0, false, true);
        answer(command, true, {});
        return true;
    }
    if (command == QLatin1String("create-group-window") && words.size() == 2) {
        ensureControllers();
        m_quick->slotCreateGroupConvo(words.at(1), 0, 0);
        answer(command, true, {});
        return true;
    }
    if (handlesWindowAction(command, words))
        return true;
    // The raw line goes along because qr-code needs its text with the spaces as they came.
    return handlesWindowState(command, words, line);
}

// The window's signals reach the front controller through its own wiring;
// the results show in the store, at the peers and in the boxes.
bool ControllerProbe::handlesWindowAction(const QString &command, const QStringList &words)
{
    // Returns the error text, which is empty when the signal was sent.
    const auto emitFromWindow = [this](const char *signal, const QVariantList &arguments) {
        ensureControllers();
        QString error;
        // Loads the small window only when there is no main window yet, so the actions also run in
        // the program's own window after "window".
        if (!ensureWindow(&error))
            return error;
        QVariantList values = arguments;
        // These hold bare pointers into values, which therefore has to live until invokeMethod()
        // returns. Places left at their default mark the end of the arguments: buttonResponse
        // fills two of the five, create1To1ViaButton all five.
        QGenericArgument args[5];
        for (int i = 0; i < values.size() && i < 5; ++i)
            args[i] = QGenericArgument(values[i].typeName(), values[i].constData());
        // The signal is found by its name and argument types, so the variants must hold just the
        // types the QML declares.
        const bool sent = QMetaObject::invokeMethod(zemvoQuickMain::mainWindow(), signal, args[0], args[1],
                                                    args[2], args[3], args[4]);
        return sent ? QString() : QStringLiteral("the window has no such signal");
    };
    QString error;
    if (command == QLatin1String("star-message") && words.size() == 3) {
        error = emitFromWindow("starTagMessage", {words.at(1), words.at(2), -1, true});
    } else if (command == QLatin1String("delete-message") && words.size() == 4) {
        // The fourth word sets isRecall: "recall" gives true, another word false.
        error = emitFromWindow("messageDeleteMessage",
                               {words.at(1), words.at(2), words.at(3) == QLatin1String("recall")});
    } else if (command == QLatin1String("dm-button") && words.size() >= 6) {
        // The numbers are converted because the signal declares int; text that is no number
        // becomes 0. The message is the rest of the words joined by single spaces: "dm-button ann
        // h1 60 0 hello there" gives ttl 60, bor 0 and msgToSend "hello there".
        error = emitFromWindow("create1To1ViaButton",
                               {words.at(1), words.at(2), words.at(3).toInt(), words.at(4).toInt(),
                                QStringList(words.mid(5)).join(QLatin1Char(' '))});
    } else if (command == QLatin1String("bot-button") && words.size() >= 3) {
        // The button's name comes last in the command because it may hold spaces, yet goes first
        // in the signal: "bot-button g1 Yes please" sends "Yes please", then "g1".
        error = emitFromWindow("buttonResponse", {QStringList(words.mid(2)).join(QLatin1Char(' ')), words.at(1)});
    } else if (command == QLatin1String("save-logs") && words.size() == 1) {
        // Sends its own answer, hence the return before the shared one at the end.
        answerSaveLogs(command);
        return true;
    } else if (command == QLatin1String("send-draft") && words.size() == 1) {
        ensureControllers();
        // Calls the front controller directly, with no window needed. error stays empty, so "ok"
        // is true whatever became of the draft.
        m_quick->msgEntered();
    } else if (command == QLatin1String("current") && words.size() == 1) {
        ensureControllers();
        ActiveConvoController *open = m_quick->convoActivator();
        QJsonArray boxes;
        // Without a window the list of boxes stays empty and the rest is still answered.
        if (QQuickWindow *window = zemvoQuickMain::mainWindow())
            boxes = QJsonArray::fromStringList(window->property("boxes").toStringList());
        answer(command, true,
               {{"vGroupId", open->vgroupID()},
                {"draft", DString::toString(open->getDraftMessage(), 0)},
                {"boxes", boxes}});
        return true;
    } else {
        return false;
    }
    answer(command, error.isEmpty(), {}, error);
    return true;
}

// The settings page's "SAVE LOGS" in the program's own main window: the
// default archive, the number of reports the page got (one, however the
// save ends) and the text it shows. A report that is queued is waited for,
// within a bound.
void ControllerProbe::answerSaveLogs(const QString &command)
{
    ensureControllers();
    // A window from ensureWindow() does not do here: its QML declares no sigArchiveLogs.
    if (!m_windowLoaded) {
        answer(command, false, {}, QStringLiteral("the program's window is not loaded (\"window\" first)"));
        return;
    }
    DashboardData *dashboard = zemvoMain::instance()->dashboard();
    int reports = 0;
    QEventLoop wait;
    // Connected before the signal is sent, so a report that comes during the call itself is
    // counted too.
    const QMetaObject::Connection counted = connect(dashboard, &DashboardData::logsOperationComplete, this, [&] {
        ++reports;
        wait.quit();
    });
    const bool sent =
        QMetaObject::invokeMethod(zemvoQuickMain::mainWindow(), "sigArchiveLogs", Q_ARG(QString, QString()));
    // With a report already in there is nothing to wait for: its quit() came before exec() and had
    // no effect, so the loop would run to its time limit.
    if (sent && reports == 0) {
        QTimer::singleShot(kSaveLogsWaitMs, &wait, &QEventLoop::quit);
        wait.exec();
    }
    // The lambda refers to this function's locals while its context is the probe, which outlives
    // them, so the connection has to end here.
    disconnect(counted);
    answer(command, sent, {{"reports", reports}, {"text", dashboard->logsOperationText()}},
           sent ? QString() : QStringLiteral("the window has no such signal"));
}

// The window is loaded once, after the controllers.
bool ControllerProbe::ensureWindow(QString *error)
{
    if (zemvoQuickMain::mainWindow())
        return true;
    const QString file = m_windowDir.filePath(QStringLiteral("actions-window.qml"));
    QFile window(file);
    if (!m_windowDir.isValid() || !window.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || window.write(kWindow) < 0) {
        *error = QStringLiteral("the window file cannot be written");
        return false;
    }
    // Closing flushes the text to disk, where the engine reads it on the next step.
    window.close();
    if (!m_quick->loadMainWindow(false, QUrl::fromLocalFile(file), {})) {
        *error = QStringLiteral("the window did not load");
        return false;
    }
    return true;
}

// The message as the window's list shows it: the conversation is opened the
// way the window opens it, and its row is read from "convoMessages".
void ControllerProbe::answerWindowMessage(const QString &vGroupID, const QString &msgID)
{
    const QString command = QStringLiteral("window-message");
    // Set by the "window" command alone; the small window of ensureWindow() does not count.
    if (!m_windowLoaded) {
        answer(command, false, {}, QStringLiteral("no window"));
        return;
    }
    ActiveConvoController *activator = m_quick->convoActivator();
    // A conversation that is already open is not activated again, so repeated questions leave it
    // as it is.
    if (activator->vgroupID() != vGroupID)
        activator->activateConvo(vGroupID, true);
    auto *messages =
        qobject_cast<MessageModel *>(m_quick->rootContext()->contextProperty(QStringLiteral("convoMessages")).value<QObject *>());
    // A message the list does not hold is no error: with a null item "ok" stays true, "shown" is
    // false and "reactions" is empty.
    const QPointer<MessageItem> item = messages ? messages->findItemById(msgID) : QPointer<MessageItem>();
    answer(command, true,
           {{"shown", !item.isNull()}, {"reactionExist", item && item->hasReactions()},
            {"reactions", windowReactions(item.data())}});
}

bool ControllerProbe::handlesWindowState(const QString &command, const QStringList &words, const QString &line)
{
    if (command == QLatin1String("abort-and-reset") && words.size() == 1) {
        ensureControllers();
        zemvoMain::instance()->slotAbortAndResetDevice();
        // The state is read as soon as the slot returns, without running the event loop in
        // between.
        answer(command, true, {{"state", zemvoMain::instance()->applicationState()}});
        return true;
    }
    if (command == QLatin1String("coach") && words.size() == 2) {
        ensureControllers();
        m_quick->coachMarkMgr()->trigger(words.at(1));
        answerCoachMarks(command);
        return true;
    }
    if (command == QLatin1String("coach-skip") && words.size() == 1) {
        ensureControllers();
        m_quick->coachMarkMgr()->tutorialPopupClosed(CoachMarkMgr::SkipTutorial);
        answerCoachMarks(command);
        return true;
    }
    if (command == QLatin1String("qr-code") && words.size() >= 2) {
        ensureControllers();
        // Takes what follows the first space of the line, not the split words, so inner spaces
        // survive: "qr-code a  b" passes on "a  b" with both.
        answerQRCode(command, line.mid(line.indexOf(QLatin1Char(' ')) + 1));
        return true;
    }
    return false;
}

void ControllerProbe::answerCoachMarks(const QString &command)
{
    // Shared by coach and coach-skip, so a test can compare the same three values before and after
    // a skip.
    const CoachMarkMgr *coachMarks = m_quick->coachMarkMgr();
    answer(command, true,
           {{"sequence", coachMarks->currentSequence()},
            {"showTutorialPopup", coachMarks->showTutorialPopup()},
            {"showCoachMark", coachMarks->showCoachMark()}});
}

// The window is made in the front controller's engine, where the program's
// screens would show a code; the text reaches it as a property, never as
// QML source.
void ControllerProbe::answerQRCode(const QString &command, const QString &text)
{
    QQmlComponent component(m_quick->engine());
    component.setData(R"(
import QtQuick 2.15
import QtQuick.Window 2.15
import QZXing 3.3
Window {
    width: 260; height: 260; visible: true; color: "red"
    QRCodeImage { objectName: "code"; anchors.fill: parent }
}
)",
                      QUrl(QStringLiteral("qrc:/probe/QRCodeWindow.qml")));
    // create() returns null when the QML cannot be loaded, for instance without the QZXing module;
    // window and code are then null too, and errorString() says why. The unique_ptr removes the
    // window on each way out.
    std::unique_ptr<QObject> root(component.create());
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    QQuickItem *code = window ? window->findChild<QQuickItem *>(QStringLiteral("code")) : nullptr;
    if (!code) {
        answer(command, false, {}, component.errorString());
        return;
    }
    // Set before grabbed() waits for a frame, so that the code has its text when it is drawn.
    code->setProperty("content", text);
    const QImage grab = grabbed(window, code);
    // "ok" says that a picture came, not that it is right. For that a test compares "read",
    // decoded from the picture by readQRCode(), with the text it sent.
    answer(command, !grab.isNull(),
           {{"valid", code->property("valid").toBool()}, {"read", readQRCode(grab)}, {"width", grab.width()}},
           grab.isNull() ? QStringLiteral("the item was not drawn") : QString());
}

// The rows as the window's list reads them, and what the open
// conversation's controller says of it.
void ControllerProbe::answerRows(const QString &command)
{
    ConvoModel *model = m_quick->convoModelMgr()->combinedConvoModel();
    QJsonArray rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex at = model->index(row, 0);
        // A row without this ID is left out, so the answer can hold fewer rows than the model.
        const QString vGroupID = model->data(at, ConvoModel::VGroupIDRole).toString();
        if (!vGroupID.isEmpty())
            rows.append(QJsonObject{{"vGroupId", vGroupID},
                                    {"synced", model->data(at, ConvoModel::IsStateSyncedRole).toBool()}});
    }
    // Without a current item "open" is answered as an empty string, whatever vgroupID() would
    // give.
    const ActiveConvoController *open = m_quick->convoActivator();
    answer(command, true,
           {{"rows", rows},
            {"open", open->currentItem() ? open->vgroupID() : QString()},
            {"convoState", open->convoState()},
            {"singleModeratorWarnings", m_singleModeratorWarnings}});
}

// The controllers come up on the driver's runtime the first time they are
// needed, joined as the program's start-up joins them.
void ControllerProbe::ensureControllers()
{
    // m_quick doubles as the mark that the controllers are up. tearDown() resets it, so a later
    // command would build them anew.
    if (m_quick)
        return;
    zemvoMain *controller = zemvoMain::instance();
    // The main controller comes first: the front controller is built on it and on its preferences
    // and dashboard, and is then made known to it.
    m_quick = std::make_unique<zemvoQuickMain>(controller, controller->preferences(), controller->dashboard());
    controller->attachFrontController(m_quick.get());
    controller->connectExpiryLimits();
    // The driver has signed in: the session's conversations are listed as
    // the controller's sign-in lists them.
    m_quick->attachSessionModels(ZemvoCore::getConvoList());
    // Counts the warnings for answerRows(). tearDown() does not set the count back to zero.
    connect(m_quick->convoActivator(), &ActiveConvoController::showSingleModeratorWarning, this,
            [this] { ++m_singleModeratorWarnings; });
}

void ControllerProbe::tearDown()
{
    // Lowered together with the controllers, so a later "window" loads again instead of answering
    // for a window that is gone.
    m_windowLoaded = false;
    // The reverse of the order in ensureControllers(): the front controller uses the main one and
    // has to go first.
    m_quick.reset();
    delete zemvoMain::existing();
}
