// A user's sealed picture, the names it is shown and mentioned under, and
// its diagnostic dump.
#include "ZemvoUser.h"

#include "ZemvoApp.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDBNames.h"
#include "ZemvoRowWriter.h"
#include "ZemvoSessionSeal.h"
#include "ZemvoStoreLog.h"

#include <QBuffer>
#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>

namespace ZemvoCore {

namespace Col = ZemvoDBNames::User;

QByteArray ZemvoUser::loadUserImage() const
{
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    QSqlQuery query(ZemvoDBAdapter::getDatabase());
    query.prepare(QStringLiteral("SELECT userImageSec from Zemvo_User where _id = ?"));
    query.addBindValue(QString::number(id()));
    QByteArray image;
    if (!query.exec()) {
        qCDebug(lcStore) << "ZemvoUser::loadUserImage:" << query.lastError().text();
        return image;
    }
    while (query.next())
        image = query.value(0).toByteArray();
    return image;
}

bool ZemvoUser::updateUserImage(const QByteArray &sealed)
{
    static const QString sql = ZemvoRowWriter::updateStatement(ZemvoDBNames::Zemvo_User, {Col::userImageSec}, Col::_id);
    ZemvoRowWriter writer(sql, "USER IMAGE UPDATE");
    writer.bind(Col::_id, id());
    writer.bind(Col::userImageSec, sealed);
    return writer.write();
}

QImage ZemvoUser::getUserImage() const
{
    QByteArray sealed = loadUserImage();
    if (sealed.isEmpty())
        return QImage();
    int status = 0;
    QByteArray plain = ZemvoSessionSeal::openBytes(sealSite(Col::userImageSec), sealed, &status);
    if (status != 1 || plain.isEmpty())
        return QImage();
    return QImage::fromData(plain, "JPG");
}

void ZemvoUser::setUserImage(const QImage *image)
{
    if (!image)
        return;
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image->save(&buffer, "JPG");
    int status = 0;
    QByteArray sealed = ZemvoSessionSeal::sealBytes(sealSite(Col::userImageSec), jpeg, &status);
    if (status != 1)
        qCWarning(lcStore).noquote() << "activeSessionEncodeUserImage(): failed, status =" << status;
    if (!sealed.isEmpty() && updateUserImage(sealed))
        imageChanged = true;
}

bool ZemvoUser::clearUserImage()
{
    if (loadUserImage().isEmpty())
        return false;
    updateUserImage(QByteArray());
    imageChanged = true;
    return true;
}

QString ZemvoUser::getProfileCacheKey()
{
    return getServerIDHash() + QStringLiteral("_profile");
}

QString ZemvoUser::getDisplayName(bool userIDFallback)
{
    QString name = userCustomName;
    if (name.isEmpty()) {
        name = getFullName();
        if (name.size() <= 1 && userIDFallback)
            name = getUserID();
    }
    return name.trimmed();
}

QString ZemvoUser::getFullName() const
{
    QString middle = middleName.isEmpty() ? QString() : middleName.left(1) + QStringLiteral(". ");
    return (firstName.trimmed() + QLatin1Char(' ') + middle + lastName.trimmed()).trimmed();
}

QString ZemvoUser::getCompactName() const
{
    return QString(firstName + lastName).remove(QLatin1Char(' '));
}

QStringList ZemvoUser::getMentionNames()
{
    QStringList names;
    QString id = getUserID().toLower();
    if (!id.isEmpty())
        names << QLatin1Char('@') + id;
    QString name = firstName.trimmed() + lastName.trimmed();
    if (!name.isEmpty())
        names << QLatin1Char('@') + name.remove(QLatin1Char(' '));
    return names;
}

QStringList ZemvoUser::getMentionNamesWithAll()
{
    return getMentionNames() << QStringLiteral("@all");
}

QString ZemvoUser::userIDDomainOf(const QString &text)
{
    int at = text.indexOf(QLatin1Char('@'));
    if (at < 0 || at + 1 >= text.size())
        return QString();
    return text.mid(at + 1);
}

QString ZemvoUser::getUserIDDomain()
{
    return userIDDomainOf(getUserID());
}

void ZemvoUser::dumpUserInfo()
{
    if (serverIDHash.isEmpty())
        getServerIDHash();
    qCDebug(lcStore).noquote() << QStringLiteral("USER INFO: ") + QStringLiteral("\n\tId            : ") + QString::number(id())
                                      + QStringLiteral("\n\tUserID        : ") + userID
                                      + QStringLiteral("\n\tUserHash      : ") + userIDHash
                                      + QStringLiteral("\n\tUserAliasHash : ") + userAliasHash
                                      + QStringLiteral("\n\tServerIDHash  : ") + serverIDHash
                                      + QStringLiteral("\n\tVerStatus     : ") + QString::number(Verified);
    qCDebug(lcStore).noquote() << QStringLiteral("           UserSKey: ") + QString::fromLatin1(signingKey.toHex());
    for (ZemvoApp *device : apps)
        device->dumpInfo(QStringLiteral("        APP  INFO: "));
    qCDebug(lcStore).noquote() << "        ------------------------------------------------------------------------------";
}

} // namespace ZemvoCore
