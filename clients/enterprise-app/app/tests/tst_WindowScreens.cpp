// Runs the QML tests in qml/ against the window's own screen files, with
// the root-context objects of QmlTestContext and the fakes in qml/fakes.
#include "QmlTestContext.h"

#include "Clipboard.h"
#include "CustomTimeInput.h"
#include "DocumentHandler.h"
#include "EmojiSearchModel.h"
#include "MessageFormatHelper.h"
#include "SpellCheckHelper.h"
#include "VoiceMemoQmlTypes.h"

#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

#include <memory>

// The screens load their pictures and fonts from the program's resources.
[[maybe_unused]] static const bool resourcesLoaded = [] {
    Q_INIT_RESOURCE(app);
    return true;
}();

// The native models the screens create stand in as QML files.
[[maybe_unused]] static const bool modelsRegistered = [] {
    for (const char *name :
         {"ConvoMembersEditHelperModel", "SortedDirectoryModel", "ConvoPillBoxModel", "DirectoryModelWithMembershipInfo"})
        qmlRegisterType(QUrl::fromLocalFile(QStringLiteral(QUICK_TEST_SOURCE_DIR "/types/") + QLatin1String(name)
                                            + QStringLiteral(".qml")),
                        "zemvoapp.models", 1, 0, name);
    qmlRegisterType<DocumentHandler>("zemvoapp.widgets", 1, 0, "DocumentHandler");
    qmlRegisterType<CustomTimeInput>("zemvoapp.widgets", 1, 0, "CustomTimeInput");
    registerVoiceMemoQmlTypes();
    registerDStringMetaType();
    return true;
}();

// The message entry checks spelling with the real engine and Debian's
// en_US dictionary, whatever the machine's locale, and finds emoji in the
// shipped short codes.
class WindowScreensContext : public QmlTestContext
{
    Q_OBJECT
public slots:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        QmlTestContext::qmlEngineAvailable(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("spellCheckHelper"), &m_spelling);
        engine->rootContext()->setContextProperty(QStringLiteral("emjSM"), &m_shortcodes);
        engine->rootContext()->setContextProperty(QStringLiteral("messageFormatHelper"), &m_formatHelper);
        // The application exists by now, and with it the clipboard.
        m_clipboard = std::make_unique<Clipboard>(QDir::tempPath());
        engine->rootContext()->setContextProperty(QStringLiteral("clipboard"), m_clipboard.get());
    }

private:
    SpellCheckHelper m_spelling{QStringLiteral("en_US")};
    EmojiSearchModel m_shortcodes;
    MessageFormatHelper m_formatHelper;
    std::unique_ptr<Clipboard> m_clipboard;
};

QUICK_TEST_MAIN_WITH_SETUP(windowscreens, WindowScreensContext)
#include "tst_WindowScreens.moc"
