// Runs the QML tests in qml/ with the objects the front controller puts in
// the root context ("branding", "zemvoSettings"), over a preferences file
// in a private data directory.
#include "QmlTestContext.h"

#include <QtQuickTest>

QUICK_TEST_MAIN_WITH_SETUP(qmlbindings, QmlTestContext)
