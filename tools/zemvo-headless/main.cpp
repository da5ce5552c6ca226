// zemvo-headless: the client's runtime without a window, driven by one
// command per line on standard input; answers and events are JSON lines on
// standard output. docs/test-server.md shows how scripts use it.
#include "HeadlessRunner.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    HeadlessRunner runner;
    if (const int failure = runner.start(app.arguments()))
        return failure;
    return runner.exec();
}
