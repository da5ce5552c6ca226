// Runs the QML tests in qml/ against the window's own screen files, with
// the root-context objects of WindowTestContext.
#include "WindowTestContext.h"

#include <QtQuickTest>

QUICK_TEST_MAIN_WITH_SETUP(windowscreens, WindowTestContext)
