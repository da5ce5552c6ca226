#include "QSQLCipherDriverPlugin.h"

#include "QSQLCipherDriver.h"

const char QSQLCipherDriverPlugin::driverName[] = "QSQLCIPHER_ZEMVO";

QSQLCipherDriverPlugin::QSQLCipherDriverPlugin(QObject *parent)
    : QSqlDriverPlugin(parent)
{
}

QSqlDriver *QSQLCipherDriverPlugin::create(const QString &name)
{
    if (name == QLatin1String(driverName))
        return new QSQLCipherDriver();
    return nullptr;
}
