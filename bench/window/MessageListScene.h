#pragma once

// The signed-in message list as the window builds it, for the window
// benchmarks: the worker that pages stored messages into the models, an
// engine with the program's types, the list manager over the conversation
// list and the active conversation's controller, published to QML.

#include "ConvoTestSupport.h"
#include "ModelTestSupport.h"

#include "ActiveConvoController.h"
#include "ConvoModelMgr.h"
#include "MessageFormatHelper.h"
#include "ZemvoConvoList.h"
#include "ZemvoDatabaseService.h"
#include "ZemvoQmlTypes.h"
#include "VoiceMemoQmlTypes.h"

#include <QQmlContext>
#include <QQmlEngine>

#include <functional>

class Settings;

struct MessageListScene {
    ZemvoDatabaseService databaseService;
    QQmlEngine engine;
    ActiveConvoController controller;
    ConvoModelMgr manager;
    // The bubbles render and highlight their text through it, as in the program.
    MessageFormatHelper formatHelper;

    explicit MessageListScene(Settings *settings)
        : manager(settings)
    {
        engine.addImportPath(QStringLiteral("qrc:/qml/widgets/"));
        ZemvoQmlTypes::registerTypes(&engine);
        registerVoiceMemoQmlTypes(); // the rows' memo cards
        manager.setRootContext(engine.rootContext());
        manager.setupModels(&controller);
        manager.attachConvos(&ZemvoConvoList::instance());
        controller.setConvoModelMgr(&manager);
        controller.setMainWindowActive(true);
        engine.rootContext()->setContextProperty(QStringLiteral("convoActivator"), &controller);
        engine.rootContext()->setContextProperty(QStringLiteral("messageFormatHelper"), &formatHelper);
    }
};

// Stores `count` read messages of `sender` in one transaction, one a
// second from `first`, message i with the text `text(i)`.
inline bool storeReadMessages(ZemvoCore::ZemvoConvo *convo, ZemvoCore::ZemvoUser *sender, int count, qint64 first,
                              const std::function<QString(int)> &text)
{
    QList<ConvoTest::Row> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        ConvoTest::Row r = ConvoTest::row(convo->vGroupID + QString::number(i), convo->id(), convo->vGroupID, first + i);
        r.isRead = true;
        r.senderUserID = sender->userIDHash;
        r.bodyData = ModelTest::textBody(text(i));
        rows << r;
    }
    return ConvoTest::storeRows(rows);
}
