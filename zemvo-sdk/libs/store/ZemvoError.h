#pragma once

#include "ZemvoDBObject.h"

#include <QByteArray>
#include <QString>

namespace ZemvoCore {

// An error attached to a message: a code and a text kept encrypted with
// the active session. Used by the thread that owns its message.
class ZemvoError : public ZemvoDBObject
{
public:
    static const QString unknownErrorText;

    // A new error, saved at once.
    ZemvoError(int code, const QString &text, int msgRef, const QString &userRef);
    // Loads the stored error with this row id (nothing for -1).
    explicit ZemvoError(int id);

    // Inserts a new row or updates the stored one. True only when a row was
    // inserted; a failed write leaves the row unsaved and marked modified.
    bool Save() override;
    void onRowLoaded() override {}

    // The plain text, decrypted on first use.
    QString errorText();
    int code() const { return m_code; }
    int msgRef() const { return m_msgRef; }
    QString userRef() const { return m_userRef; }
    QByteArray stringSec() const { return m_stringSec; }

    static void deleteErrorsForMessage(int msgRef);
    // Deletes the message's errors for this user; with an empty reference
    // those that concern no user.
    static void deleteErrorsForMessageAndUser(int msgRef, const QString &userRef);

private:
    bool insertRow();
    bool updateRow();

    qint32 m_code = 0;
    QString m_text;
    QByteArray m_stringSec;
    QString m_userRef;
    qint32 m_msgRef = 0;
};

} // namespace ZemvoCore
