// zemvo-store-query DATA_LOCATION SQL: runs SQL on an installation's store
// with Debian's sqlcipher and prints what sqlcipher prints. The password
// is read from the first line of standard input (an empty line: the store
// is keyed from the installation's key cache); the store key goes to
// sqlcipher over a pipe only.
#include "ZemvoDBAdapter.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoKeyCache.h"
#include "ZemvoProcessValues.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTextStream>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: zemvo-store-query DATA_LOCATION SQL (password on stdin)\n");
        return 2;
    }
    QTextStream input(stdin);
    const QString password = input.readLine();
    setupDataDirectories(args.at(1));
    // The installation's device identifier, which its key cache is sealed
    // to, lives in its data location.
    ZemvoProcessValues::instance().dataLocationGiven = true;
    zemvo::SecretString key = password.isEmpty() ? ZemvoCore::ZemvoKeyCache::databaseKeyFromCachedKeys()
                                                 : ZemvoDBAdapter::loadDBKey(password, QString(), 0);
    if (key.empty()) {
        std::fprintf(stderr, "zemvo-store-query: no store key (missing key file or key cache?)\n");
        return 1;
    }
    QProcess sqlcipher;
    sqlcipher.setProcessChannelMode(QProcess::MergedChannels);
    sqlcipher.start(QStringLiteral("sqlcipher"), {QStringLiteral("-batch"), ZemvoDBAdapter::databaseFilePath()});
    QByteArray script = QByteArrayLiteral("PRAGMA key = \"x'") + QByteArray(key.data(), int(key.size()))
                        + QByteArrayLiteral("'\";\n") + args.at(2).toUtf8() + '\n';
    zemvo::wipeSecret(key);
    sqlcipher.write(script);
    script.fill('\0');
    sqlcipher.closeWriteChannel();
    if (!sqlcipher.waitForFinished(30000))
        return 1;
    const QByteArray output = sqlcipher.readAll();
    std::fwrite(output.constData(), 1, size_t(output.size()), stdout);
    return sqlcipher.exitCode();
}
