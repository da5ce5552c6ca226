// A user's sealed picture, the names it is shown and mentioned under, and
// its diagnostic dump.
#include "ZemvoUserProfile.h"

#include "ZemvoApp.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDBNames.h"
#include "ZemvoRowWriter.h"
#include "ZemvoSessionSeal.h"
#include "ZemvoStoreLog.h"
#include "ZemvoUser.h"

#include <QBuffer>
#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>

namespace ZemvoCore {

namespace Col = ZemvoDBNames::User;

QByteArray ZemvoUserProfile::loadImage(const ZemvoUser &user)
{
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    QSqlQuery query(ZemvoDBAdapter::getDatabase());
    query.prepare(QStringLiteral("SELECT userImageSec from Zemvo_User where _id = ?"));
    query.addBindValue(QString::number(user.id()));
    QByteArray image;
    if (!query.exec()) {
        qCDebug(lcStore) << "ZemvoUser::loadUserImage:" << query.lastError().text();
        return image;
    }
    while (query.next())
        image = query.value(0).toByteArray();
    return image;
}

bool ZemvoUserProfile::updateImage(const ZemvoUser &user, const QByteArray &sealed)
{
    static const QString sql = ZemvoRowWriter::updateStatement(ZemvoDBNames::Zemvo_User, {Col::userImageSec}, Col::_id);
    ZemvoRowWriter writer(sql, "USER IMAGE UPDATE");
    writer.bind(Col::_id, user.id());
    writer.bind(Col::userImageSec, sealed);
    return writer.write();
}

QImage ZemvoUserProfile::image(const ZemvoUser &user)
{
    QByteArray sealed = loadImage(user);
    if (sealed.isEmpty())
        return QImage();
    int status = 0;
    QByteArray plain = ZemvoSessionSeal::openBytes(user.sealSite(Col::userImageSec), sealed, &status);
    if (status != 1 || plain.isEmpty())
        return QImage();
    return QImage::fromData(plain, "JPG");
}

void ZemvoUserProfile::setImage(ZemvoUser &user, const QImage *image)
{
    if (!image)
        return;
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image->save(&buffer, "JPG");
    int status = 0;
    QByteArray sealed = ZemvoSessionSeal::sealBytes(user.sealSite(Col::userImageSec), jpeg, &status);
    if (status != 1)
        qCWarning(lcStore).noquote() << "activeSessionEncodeUserImage(): failed, status =" << status;
    if (!sealed.isEmpty() && updateImage(user, sealed))
        user.imageChanged = true;
}

bool ZemvoUserProfile::clearImage(ZemvoUser &user)
{
    if (loadImage(user).isEmpty())
        return false;
    updateImage(user, QByteArray());
    user.imageChanged = true;
    return true;
}

QString ZemvoUserProfile::profileCacheKey(ZemvoUser &user)
{
    return user.getServerIDHash() + QStringLiteral("_profile");
}

QString ZemvoUserProfile::displayName(ZemvoUser &user, bool userIDFallback)
{
    QString name = user.userCustomName;
    if (name.isEmpty()) {
        name = fullName(user);
        if (name.size() <= 1 && userIDFallback)
            name = user.getUserID();
    }
    return name.trimmed();
}

QString ZemvoUserProfile::fullName(const ZemvoUser &user)
{
    QString middle = user.middleName.isEmpty() ? QString() : user.middleName.left(1) + QStringLiteral(". ");
    return (user.firstName.trimmed() + QLatin1Char(' ') + middle + user.lastName.trimmed()).trimmed();
}

QString ZemvoUserProfile::compactName(const ZemvoUser &user)
{
    return QString(user.firstName + user.lastName).remove(QLatin1Char(' '));
}

QStringList ZemvoUserProfile::mentionNames(ZemvoUser &user)
{
    QStringList names;
    QString id = user.getUserID().toLower();
    if (!id.isEmpty())
        names << QLatin1Char('@') + id;
    QString name = user.firstName.trimmed() + user.lastName.trimmed();
    if (!name.isEmpty())
        names << QLatin1Char('@') + name.remove(QLatin1Char(' '));
    return names;
}

QString ZemvoUserProfile::userIDDomainOf(const QString &text)
{
    int at = text.indexOf(QLatin1Char('@'));
    if (at < 0 || at + 1 >= text.size())
        return QString();
    return text.mid(at + 1);
}

void ZemvoUserProfile::dump(ZemvoUser &user)
{
    if (user.serverIDHash.isEmpty())
        user.getServerIDHash();
    qCDebug(lcStore).noquote() << QStringLiteral("USER INFO: ") + QStringLiteral("\n\tId            : ") + QString::number(user.id())
                                      + QStringLiteral("\n\tUserID        : ") + user.userID
                                      + QStringLiteral("\n\tUserHash      : ") + user.userIDHash
                                      + QStringLiteral("\n\tUserAliasHash : ") + user.userAliasHash
                                      + QStringLiteral("\n\tServerIDHash  : ") + user.serverIDHash
                                      + QStringLiteral("\n\tVerStatus     : ") + QString::number(user.Verified);
    qCDebug(lcStore).noquote() << QStringLiteral("           UserSKey: ") + QString::fromLatin1(user.signingKey().toHex());
    for (ZemvoApp *device : user.apps)
        device->dumpInfo(QStringLiteral("        APP  INFO: "));
    qCDebug(lcStore).noquote() << "        ------------------------------------------------------------------------------";
}

} // namespace ZemvoCore
