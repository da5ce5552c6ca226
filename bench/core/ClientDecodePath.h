// The client's own path of one message decode, beside the core library's:
// a receiver signed in over a real SQLCipher store with its one-time key
// pairs, and a sender with a core session of its own that encrypted a packet
// to each of those keys. A decode is what the commit worker does for one
// received message: ZemvoMessageDecoder opens the decode context, looks up
// the key pair the packet names in the store, unlocks with it and consumes it
// (its expiry written), applies and checks the payload; then the context
// closes. Every packet has its own key, so no look-up finds a pair already
// read.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <QVector>

#include <memory>

namespace SessionTest {
struct Sender;
}

namespace ZemvoCore {
class ZemvoUser;
}

class ClientDecodePath
{
public:
    // Prepares `packets` messages (keys made and stored, packets encoded):
    // that many decodes can be timed.
    explicit ClientDecodePath(int packets);
    ~ClientDecodePath();
    ClientDecodePath(const ClientDecodePath &) = delete;
    ClientDecodePath &operator=(const ClientDecodePath &) = delete;

    bool ok() const { return m_ok; }
    int left() const { return m_packets.size() - m_next; }
    // Decodes the next prepared message; false when it did not open.
    bool decodeNext();

private:
    bool prepare(int packets);

    QTemporaryDir m_dir;
    std::unique_ptr<SessionTest::Sender> m_sender;
    ZemvoCore::ZemvoUser *m_senderRow = nullptr;
    QString m_vGroupID;
    QVector<QByteArray> m_packets;
    int m_next = 0;
    bool m_ok = false;
};
