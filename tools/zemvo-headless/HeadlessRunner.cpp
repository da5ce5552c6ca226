#include "HeadlessRunner.h"

#include "JsonLineWriter.h"

#include "ZemvoLogger.h"

#include <QLoggingCategory>

int HeadlessRunner::start(const QStringList &arguments)
{
    const QString problem = m_options.parse(arguments);
    if (!problem.isEmpty()) {
        JsonLineWriter::error(QString(), problem);
        return 2;
    }
    QLoggingCategory::setFilterRules(m_options.loggingRules());
    qInstallMessageHandler(ZemvoLogger::messageHandler);

    m_driver = std::make_unique<HeadlessDriver>(m_options);
    QString error;
    if (!m_driver->start(&error)) {
        JsonLineWriter::error(QString(), error);
        return 1;
    }
    return 0;
}

int HeadlessRunner::run()
{
    QObject::connect(&m_reader, &StdinLineReader::signalLineTooLong, m_driver.get(), &HeadlessDriver::slotLineTooLong);
    QObject::connect(m_driver.get(), &HeadlessDriver::signalFinished, QCoreApplication::instance(),
                     &QCoreApplication::exit, Qt::QueuedConnection);
    return QCoreApplication::exec();
}
