#include "ZemvoStoreLog.h"

#include <QCryptographicHash>

Q_LOGGING_CATEGORY(lcStore, "zemvo.store")

namespace ZemvoCore {

QString keyLogDigest(const QByteArray &key)
{
    if (key.isEmpty())
        return QStringLiteral("(none)");
    return QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(8));
}

} // namespace ZemvoCore
