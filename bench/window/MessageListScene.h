#pragma once

// The signed-in message list as the window builds it, for the window
// benchmarks: the worker that pages stored messages into the models, an
// engine with the program's types, the list manager over the conversation
// list and the active conversation's controller, published to QML.

#include "ActiveConvoController.h"
#include "ConvoModelMgr.h"
#include "MessageFormatHelper.h"
#include "ZemvoConvoList.h"
#include "ZemvoDatabaseService.h"
#include "ZemvoQmlTypes.h"
#include "VoiceMemoQmlTypes.h"

#include <QQmlContext>
#include <QQmlEngine>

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
