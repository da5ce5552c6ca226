// Runs the QML tests in qml/ against the window's own screen files, with
// the root-context objects of QmlTestContext and the fakes in qml/fakes.
#include "QmlTestContext.h"

#include <QQmlEngine>
#include <QtQuickTest>

// The screens load their pictures and fonts from the program's resources.
[[maybe_unused]] static const bool resourcesLoaded = [] {
    Q_INIT_RESOURCE(app);
    return true;
}();

// The native models the screens create stand in as QML files.
[[maybe_unused]] static const bool modelsRegistered = [] {
    for (const char *name : {"ConvoMembersEditHelperModel", "SortedDirectoryModel", "ConvoPillBoxModel"})
        qmlRegisterType(QUrl::fromLocalFile(QStringLiteral(QUICK_TEST_SOURCE_DIR "/types/") + QLatin1String(name)
                                            + QStringLiteral(".qml")),
                        "zemvoapp.models", 1, 0, name);
    return true;
}();

QUICK_TEST_MAIN_WITH_SETUP(windowscreens, QmlTestContext)
