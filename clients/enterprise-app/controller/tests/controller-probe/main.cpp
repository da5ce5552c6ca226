// The headless driver with the application controller on top: the probe's
// own commands act through the controller; every other command is the
// driver's. Takes the driver's options.
#include "ControllerProbe.h"
#include "HeadlessRunner.h"
#include "QZXing.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(app);
    // The program's main registers these types the same way.
    QZXing::registerQMLTypes();
    HeadlessRunner runner;
    if (const int failure = runner.start(app.arguments()))
        return failure;
    ControllerProbe probe(&runner.driver());
    return runner.exec(&probe);
}
