#pragma once

#include "ZemvoGroupControlCreateSecureRoom.h"

namespace ZemvoCore {

// A room state that changes settings (kind 4). For sending, the setters
// choose what changed.
class ZemvoGroupControlChangeRoomConfiguration : public ZemvoGroupControlCreateSecureRoom
{
    Q_DECLARE_TR_FUNCTIONS(ZemvoGroupControlChangeRoomConfiguration)

public:
    ZemvoGroupControlChangeRoomConfiguration(const ZemvoControlReading &reading, const QString &vGroupID);
    ZemvoGroupControlChangeRoomConfiguration(const QStringList &moderators, int ttl, const QString &title,
                                             const QString &description, int bor, const QString &vGroupID,
                                             const FileVaultInfo &fileVaultInfo);

    // Moderators, a ttl that is not negative and at least one change.
    bool isValid() const override;
    QByteArray serialize() const override;
    // One line per change (the sender's name plays no part).
    QString displayText(const QString &senderName) const override;

    // A time-to-live below a minute is not a change.
    void setTtl(int value);
    void setBor(int value);
    void setTitle(const QString &value);
    void setDescription(const QString &value);
    void setModerators(const QStringList &serverIDHashes);
    void setFileVaultInfo(const FileVaultInfo &value);
    bool hasTtlOrBorChange() const { return changeFlags & (ChangeTtl | ChangeBor); }

private:
    QStringList roomLines() const;
    QStringList groupLines() const;
};

} // namespace ZemvoCore
