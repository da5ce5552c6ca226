// The headless driver with the window's message models attached: every
// conversation of the signed-in user is followed by a MessageModel, and
// each change of its rows is printed as a "model-rows" event. It takes the
// headless driver's options and commands.
#include "HeadlessDriver.h"
#include "HeadlessOptions.h"
#include "JsonLineWriter.h"
#include "ModelProbe.h"
#include "StdinLineReader.h"

#include "ZemvoLogger.h"

#include <QCoreApplication>
#include <QLoggingCategory>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    HeadlessOptions options;
    const QString problem = options.parse(app.arguments());
    if (!problem.isEmpty()) {
        JsonLineWriter::error(QString(), problem);
        return 2;
    }
    QLoggingCategory::setFilterRules(options.loggingRules());
    qInstallMessageHandler(ZemvoLogger::messageHandler);

    HeadlessDriver driver(options);
    QString error;
    if (!driver.start(&error)) {
        JsonLineWriter::error(QString(), error);
        return 1;
    }
    ModelProbe probe;
    probe.start();
    StdinLineReader reader;
    QObject::connect(&reader, &StdinLineReader::signalLine, &driver, &HeadlessDriver::slotLine);
    QObject::connect(&reader, &StdinLineReader::signalLineTooLong, &driver, &HeadlessDriver::slotLineTooLong);
    QObject::connect(&reader, &StdinLineReader::signalEnd, &driver, &HeadlessDriver::slotEndOfInput);
    QObject::connect(&driver, &HeadlessDriver::signalFinished, &app, &QCoreApplication::exit, Qt::QueuedConnection);
    return app.exec();
}
