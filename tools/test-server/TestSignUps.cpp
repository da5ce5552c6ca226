/*
 * Holds one pending code per address, trimmed and in lower case; a code leaves the map when it is
 * accepted or after too many wrong tries.
 */
#include "TestSignUps.h"

#include <QRandomGenerator>

namespace {

QString key(const QString &address)
{
    return address.trimmed().toLower();
}

} // namespace

void TestSignUps::sendCode(const QString &address)
{
    const quint32 number = QRandomGenerator::system()->bounded(1000000u);
    // Padded to six digits: 42 becomes "000042".
    m_pending.insert(key(address), Pending{QStringLiteral("%1").arg(number, 6, 10, QLatin1Char('0')), 0});
}

TestSignUps::Check TestSignUps::checkCode(const QString &address, const QString &code, QString *transaction)
{
    auto it = m_pending.find(key(address));
    if (it == m_pending.end())
        return NoCode;
    if (code.isEmpty() || code != it->code) {
        // An empty code counts as wrong too. The third miss still answers WrongCode; the try after
        // it gets NoCode.
        if (++it->wrongCodes >= kAttempts)
            m_pending.erase(it);
        return WrongCode;
    }
    m_pending.erase(it);
    *transaction = QString::number(QRandomGenerator::system()->bounded(1u << 30) + 1);
    return Accepted;
}

QJsonObject TestSignUps::mailbox() const
{
    QJsonObject out;
    for (auto it = m_pending.constBegin(); it != m_pending.constEnd(); ++it)
        out.insert(it.key(), it->code);
    return out;
}
