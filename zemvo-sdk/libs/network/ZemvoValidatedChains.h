#pragma once

#include <QDateTime>
#include <QList>
#include <QSslCertificate>

#include <functional>
#include <optional>

// The chains a thread validated lately against the anchors it was given. A
// kept-alive connection shows the same peer chain on every reply; building
// it again with OpenSSL each time costs more than the post itself. An entry
// answers only for the same peer chain and the same anchors, and only while
// every certificate of the validated chain is inside its validity period:
// the verdict OpenSSL would give again. Refusals are never remembered.
class ZemvoValidatedChains
{
public:
    using Clock = std::function<QDateTime()>;
    // Clock: the current time (UTC); the system clock when empty.
    explicit ZemvoValidatedChains(Clock clock = {});

    // The validated chain remembered for the peer chain and anchors.
    std::optional<QList<QSslCertificate>> find(const QList<QSslCertificate> &peerChain,
                                               const QList<QSslCertificate> &anchors);
    // Remembers a chain OpenSSL validated; the oldest entry makes room.
    void remember(const QList<QSslCertificate> &peerChain, const QList<QSslCertificate> &anchors,
                  const QList<QSslCertificate> &validated);

    static constexpr int capacity = 8;

private:
    struct Entry {
        QList<QSslCertificate> peerChain;
        QList<QSslCertificate> anchors;
        QList<QSslCertificate> validated;
        QDateTime validFrom; // the latest start of a certificate's validity
        QDateTime validUntil; // the earliest end
    };

    QDateTime now() const;

    Clock m_clock;
    QList<Entry> m_entries; // the most recent first
};
