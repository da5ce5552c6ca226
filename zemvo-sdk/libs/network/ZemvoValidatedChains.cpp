/*
 * Finds and stores validated certificate chains in a short list kept in order of use. A hit moves
 * its entry to the front, so trimming at the back drops the one unused for longest. Even find()
 * changes the list and nothing here locks it, so one object must not serve two threads at once.
 */
#include "ZemvoValidatedChains.h"

ZemvoValidatedChains::ZemvoValidatedChains(Clock clock)
    : m_clock(std::move(clock))
{
}

QDateTime ZemvoValidatedChains::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

std::optional<QList<QSslCertificate>> ZemvoValidatedChains::find(const QList<QSslCertificate> &peerChain,
                                                                 const QList<QSslCertificate> &anchors)
{
    const QDateTime time = now();
    for (int i = 0; i < m_entries.size(); ++i) {
        const Entry &entry = m_entries.at(i);
        if (entry.peerChain != peerChain || entry.anchors != anchors)
            continue;
        if (time < entry.validFrom || time > entry.validUntil) {
            m_entries.removeAt(i); // validated again, from scratch
            return std::nullopt;
        }
        if (i > 0)
            m_entries.move(i, 0);
        return m_entries.first().validated;
    }
    return std::nullopt;
}

void ZemvoValidatedChains::remember(const QList<QSslCertificate> &peerChain, const QList<QSslCertificate> &anchors,
                                    const QList<QSslCertificate> &validated)
{
    if (validated.isEmpty())
        return;
    Entry entry{peerChain, anchors, validated, {}, {}};
    for (const QSslCertificate &certificate : validated) {
        const QDateTime from = certificate.effectiveDate();
        const QDateTime until = certificate.expiryDate();
        if (!from.isValid() || !until.isValid())
            return; // a period we cannot read is not remembered
        // Narrows the window to the overlap of the periods: days 1 to 20 and 5 to 30 give 5 to 20.
        // A date still unset is invalid, which lets the first certificate fill it.
        if (!entry.validFrom.isValid() || from > entry.validFrom)
            entry.validFrom = from;
        if (!entry.validUntil.isValid() || until < entry.validUntil)
            entry.validUntil = until;
    }
    m_entries.prepend(entry);
    while (m_entries.size() > capacity)
        m_entries.removeLast();
}
