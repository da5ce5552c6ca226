// Packets per second, encode and decode, against OpenSSL doing only the
// asymmetric work a packet cannot avoid on already parsed keys: for an
// encode one key generation, one ECDH per recipient and one signature; for
// a decode one verification and one ECDH. Also the encode on several
// threads against the same floor on as many threads.
#include "BenchTiming.h"
#include "OpenSslFloor.h"
#include "support.h"

#include <openssl/ec.h>
#include <openssl/evp.h>

#include <atomic>
#include <thread>

using namespace zt;

namespace {

// The report labels in main spell out "2 recipients" and "8 threads" as plain text, so changing
// either constant means changing those strings too.
constexpr int kRecipients = 2;
constexpr int kThreads = 8;
constexpr double kSlice = 0.3;

// Owns one key handle. The implicit copy would duplicate the raw pointer and free it twice, so
// fill a Pkey in place and don't copy it. A key left null is fine, as EVP_PKEY_free ignores null.
struct Pkey {
    EVP_PKEY *key = nullptr;
    ~Pkey() { EVP_PKEY_free(key); }
};

EVP_PKEY *parsePrivate(const buffer *der)
{
    return bench::parsePrivateDer(der->bytes, der->length);
}

Bytes sign(EVP_PKEY *key, const Bytes &data)
{
    return bench::sslSign(key, data);
}

bool verify(EVP_PKEY *key, const Bytes &sig, const Bytes &data)
{
    return bench::sslVerify(key, sig, data);
}

void derive(EVP_PKEY *mine, EVP_PKEY *theirs)
{
    bench::sslDerive(mine, theirs);
}

// One sender and its recipients, with the arrays a thread may use alone.
struct Scene {
    Device sender = makeDevice("sender", "machine-s", 1);
    std::vector<Device> recipients;
    Payload body;

    Scene()
    {
        for (int i = 0; i < kRecipients; i++)
            recipients.push_back(makeDevice("r" + std::to_string(i), "machine-" + std::to_string(i), 10 + i));
        payload_metadata *meta = payload_metadata_create({86400, 0}, buf(std::string("channel")).release(), 1000);
        body.reset(payload_create(meta, buf(Bytes(300, 0x41)).release()));
    }

    // Builds a new array with new nodes on each call, which lets main give every thread its own
    // set. release() makes the wrapper give up each node as it goes into the array.
    Array nodes() const
    {
        Array array(node_array_create(kRecipients));
        for (int i = 0; i < kRecipients; i++)
            crypto_array_set_item(array.get(), i, recipients[i].asNode().release(), false);
        return array;
    }
};

// Raw OpenSSL keys for the floor.
struct Floor {
    Pkey senderNode;
    // Parsed from the recipients' private key data despite the name; as the peer in an ECDH, only
    // the public half is used.
    std::vector<Pkey> recipientPublic;
    Pkey recipientPrivate;
    Bytes content = Bytes(520, 0x42);
    Bytes signature;

    // The vector gets its full size here and its elements are filled in place, so no Pkey is ever
    // copied or moved.
    explicit Floor(const Scene &s) : recipientPublic(kRecipients)
    {
        senderNode.key = parsePrivate(s.sender.ctx()->id_chain->node->sig_key->pri_data);
        for (int i = 0; i < kRecipients; i++)
            recipientPublic[i].key = parsePrivate(s.recipients[i].keypair->ec_key->pri_data);
        // Recipient 0's key is parsed a second time so that this member has its own handle to
        // free.
        recipientPrivate.key = parsePrivate(s.recipients[0].keypair->ec_key->pri_data);
        signature = sign(senderNode.key, content);
    }

    // Several threads run this at once on the same Floor, so it only reads the members and keeps
    // the ephemeral key local.
    void encode() const
    {
        EVP_PKEY *ephemeral = EVP_EC_gen("P-521");
        for (const Pkey &r : recipientPublic)
            derive(ephemeral, r.key);
        sign(senderNode.key, content);
        EVP_PKEY_free(ephemeral);
    }

    void decode() const
    {
        verify(senderNode.key, signature, content);
        // The sender's node key takes the place of the packet's ephemeral key as the peer; the
        // cost is still one ECDH.
        derive(recipientPrivate.key, senderNode.key);
    }
};

// Calls makeOp on the calling thread, before any worker starts, so a factory needs no locking. The
// result is the sum of the threads' own rates: 8 workers at 500 per second each give 4000.
double threaded(int threads, const std::function<std::function<void()>()> &makeOp)
{
    std::vector<std::function<void()>> ops;
    for (int t = 0; t < threads; t++)
        ops.push_back(makeOp());
    std::vector<double> rates(threads);
    std::vector<std::thread> workers;
    // The index is captured by value because the loop goes on changing t. Each worker writes only
    // its own slot of rates, which is read after the joins.
    for (int t = 0; t < threads; t++)
        workers.emplace_back([&, t] { rates[t] = bench::rate(ops[t], kSlice); });
    for (std::thread &w : workers)
        w.join();
    double total = 0;
    for (double r : rates)
        total += r;
    return total;
}

}  // namespace

int main()
{
    Scene scene;
    Floor floor(scene);
    Array nodes = scene.nodes();

    auto encodeOnce = [&](const Array &recipients) {
        encoder_result *r = packet_encode_with_ctx(scene.sender.ctx(), scene.body.get(), recipients.get());
        if (r == nullptr)
            std::abort();
        encoder_result_destroy(&r);
    };
    bench::report("packet encode (2 recipients)", "packets/s", "OpenSSL floor",
                  bench::compare([&] { return bench::rate([&] { encodeOnce(nodes); }, kSlice); },
                                 [&] { return bench::rate([&] { floor.encode(); }, kSlice); }));

    encoder_result *sample = packet_encode_with_ctx(scene.sender.ctx(), scene.body.get(), nodes.get());
    Buffer form(packet_serialize(sample->packet));
    encoder_result_destroy(&sample);
    Chain chain(identity_chain_copy(scene.sender.ctx()->id_chain));
    // Recipient 0 again, the same one whose private key floor.decode() uses.
    Node self = scene.recipients[0].asNode(true);
    const crypto_engine &e = engine();
    auto decodeOnce = [&] {
        Packet pkt(packet_from_buffer(form.get()));
        Payload p(packet_decode(&e, scene.sender.ctx()->packet_header_key, pkt.get(), chain.get(), self.get()));
        if (!p)
            std::abort();
    };
    bench::report("packet decode", "packets/s", "OpenSSL floor",
                  bench::compare([&] { return bench::rate(decodeOnce, kSlice); },
                                 [&] { return bench::rate([&] { floor.decode(); }, kSlice); }));

    // Node checks cache their status, so every thread has nodes of its own.
    std::vector<Array> perThread;
    for (int t = 0; t < kThreads; t++)
        perThread.push_back(scene.nodes());
    std::atomic<int> next{0};
    bench::report("packet encode on 8 threads", "packets/s", "OpenSSL floor on 8 threads",
                  bench::compare(
                      [&] {
                          // One run takes indices 0 to 7. Without the reset, a second run would
                          // start at index 8, past the end of perThread.
                          next = 0;
                          return threaded(kThreads, [&]() -> std::function<void()> {
                              const Array &mine = perThread[next++];
                              // Binds to the element inside perThread, which outlives the workers.
                              return [&, &mine = mine] { encodeOnce(mine); };
                          });
                      },
                      [&] { return threaded(kThreads, [&] { return [&] { floor.encode(); }; }); }, 5));
    return 0;
}
