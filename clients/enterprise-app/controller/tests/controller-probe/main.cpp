// The headless driver with the application controller on top: the probe's
// own commands act through the controller; every other command is the
// driver's. Takes the driver's options.
#include "ControllerProbe.h"
#include "HeadlessDriver.h"
#include "HeadlessOptions.h"
#include "JsonLineWriter.h"
#include "StdinLineReader.h"

#include "ZemvoLogger.h"

#include <QApplication>
#include <QLoggingCategory>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(app);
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
    ControllerProbe probe(&driver);
    StdinLineReader reader;
    QObject::connect(&reader, &StdinLineReader::signalLine, &probe, &ControllerProbe::slotLine);
    QObject::connect(&reader, &StdinLineReader::signalLineTooLong, &driver, &HeadlessDriver::slotLineTooLong);
    QObject::connect(&reader, &StdinLineReader::signalEnd, &probe, &ControllerProbe::slotEndOfInput);
    QObject::connect(&driver, &HeadlessDriver::signalFinished, &app, &QCoreApplication::exit, Qt::QueuedConnection);
    return app.exec();
}
