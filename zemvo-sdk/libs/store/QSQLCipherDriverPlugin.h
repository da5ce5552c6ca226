#pragma once

#include <QSqlDriverPlugin>

// Makes QSQLCipherDriver available to QSqlDatabase under the name
// "QSQLCIPHER_ZEMVO". It is linked statically and imported before main, so
// no plugin file is looked up on disk.
class QSQLCipherDriverPlugin : public QSqlDriverPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QSqlDriverFactoryInterface" FILE "QSQLCipherDriverPlugin.json")

public:
    static const char driverName[];

    explicit QSQLCipherDriverPlugin(QObject *parent = nullptr);
    QSqlDriver *create(const QString &name) override;
};
