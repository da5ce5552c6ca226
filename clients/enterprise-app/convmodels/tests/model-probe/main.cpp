// The headless driver with the window's message models attached: every
// conversation of the signed-in user is followed by a MessageModel, and
// each change of its rows is printed as a "model-rows" event. It takes the
// headless driver's options and commands.
#include "HeadlessRunner.h"
#include "ModelProbe.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    HeadlessRunner runner;
    if (const int failure = runner.start(app.arguments()))
        return failure;
    ModelProbe probe;
    probe.start();
    return runner.exec();
}
