// Runs the QML tests in qml/ against the window's own screen files, with
// the root-context objects of QmlTestContext and the fakes in qml/fakes.
#include "QmlTestContext.h"

#include <QtQuickTest>

// The screens load their pictures and fonts from the program's resources.
[[maybe_unused]] static const bool resourcesLoaded = [] {
    Q_INIT_RESOURCE(app);
    return true;
}();

QUICK_TEST_MAIN_WITH_SETUP(windowscreens, QmlTestContext)
