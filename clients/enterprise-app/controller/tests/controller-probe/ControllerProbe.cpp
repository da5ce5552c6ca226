#include "ControllerProbe.h"

#include "HeadlessDriver.h"
#include "JsonLineWriter.h"

#include "DashboardData.h"
#include "zemvoMain.h"
#include "zemvoQuickMain.h"

#include "ZemvoConvo.h"
#include "ZemvoError.h"
#include "ZemvoMessage.h"
#include "ZemvoUser.h"
#include "ZemvoUserList.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

namespace {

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
        auto *user = dynamic_cast<ZemvoCore::ZemvoUser *>(ZemvoUserList::instance().getItem(error->userRef()));
        users.append(user ? user->getUserID() : QString());
    }
    users.sort();
    return QJsonArray::fromStringList(users);
}

} // namespace

ControllerProbe::ControllerProbe(HeadlessDriver *driver, QObject *parent)
    : QObject(parent)
    , m_driver(driver)
{
}

ControllerProbe::~ControllerProbe()
{
    tearDown();
}

void ControllerProbe::slotLine(const QString &line)
{
    if (handles(line))
        return;
    if (line == QLatin1String("quit") || line == QLatin1String("logout"))
        tearDown();
    m_driver->slotLine(line);
}

void ControllerProbe::slotEndOfInput()
{
    tearDown();
    m_driver->slotEndOfInput();
}

bool ControllerProbe::handles(const QString &line)
{
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString command = words.value(0);
    if (command == QLatin1String("server-connected") && words.size() == 2) {
        ensureControllers();
        zemvoMain::instance()->dashboard()->slotIsServerConnected(words.at(1) == QLatin1String("on"));
        answer(command, true, {{"connected", zemvoMain::instance()->dashboard()->isServerConnected()}});
        return true;
    }
    if ((command == QLatin1String("message-errors") || command == QLatin1String("resend")) && words.size() == 3) {
        ensureControllers();
        ZemvoCore::ZemvoConvo *convo = ZemvoCore::getConvoWithVGroupID(words.at(1));
        ZemvoCore::ZemvoMessage *message = convo ? convo->getMessageWithMsgID(words.at(2)) : nullptr;
        if (!message) {
            answer(command, false, {}, QStringLiteral("no such message"));
            return true;
        }
        if (command == QLatin1String("resend"))
            zemvoMain::instance()->slotResendSelectedMessagesSlot(false, words.at(1), QStringList{words.at(2)});
        answer(command, true, {{"failedFor", failedRecipients(message)}});
        return true;
    }
    return false;
}

// The controllers come up on the driver's runtime the first time they are
// needed, joined as the program's start-up joins them.
void ControllerProbe::ensureControllers()
{
    if (m_quick)
        return;
    zemvoMain *controller = zemvoMain::instance();
    m_quick = std::make_unique<zemvoQuickMain>(controller, controller->preferences(), controller->dashboard());
    controller->attachFrontController(m_quick.get());
    controller->connectExpiryLimits();
}

void ControllerProbe::tearDown()
{
    m_quick.reset();
    delete zemvoMain::existing();
}
