// The headless driver with the front controller on top: "compose" types a
// message into the program's own text field and sends it as the window
// does; every other command is the driver's. Takes the driver's options.
#include "ComposerProbe.h"
#include "HeadlessRunner.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(app);
    HeadlessRunner runner;
    if (const int failure = runner.start(app.arguments()))
        return failure;
    ComposerProbe probe(&runner.driver(), runner.options().dataDir);
    return runner.exec(&probe);
}
