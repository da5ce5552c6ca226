// The node list of a validated user: ids read from the real node identities
// of the crypto library, skips by index, and the nodes freed with the list.
#include "ZemvoRecipientNodes.h"

#include <zemvocrypto/zemvocrypto.h>

#include <QtTest>

using ZemvoCore::ZemvoRecipientNodes;

// Generates two real device identities, puts their nodes and a null one into a list, and checks
// the ids read back, the effect of a skip index and the emptied list. Each data row runs the whole
// case again on fresh nodes, so no skip mark carries over from one row to the next.
class tst_ZemvoRecipientNodes : public QObject
{
    Q_OBJECT

private slots:
    void nodeIdsAndSkips_data();
    void nodeIdsAndSkips();
};

namespace {

// A device's node as another user sees it: its chain and an ephemeral key.
node *deviceNode(const char *user, QByteArray *identifierHex)
{
    const crypto_engine e = crypto_engine_get_default();
    buffer *system = buffer_create_with_bytes(user, strlen(user));
    dev_info *info = dev_info_generate(&e, system);
    crypto_ctx_gen_result *gen = crypto_ctx_gen(&e, info, system);
    buffer_destroy(&system);
    // This points into gen, so the hex copy has to be made before gen is destroyed below.
    const buffer *id = gen->ctx->id_chain->node->identifier;
    *identifierHex = QByteArray(reinterpret_cast<const char *>(id->bytes), static_cast<int>(id->length)).toHex();
    // The node outlives gen and info, which are freed right after, so it is given copies of the id
    // and the identity chain.
    node *n = node_create(buffer_copy(info->srv_comm_id), identity_chain_copy(gen->ctx->id_chain),
                          crypto_ctx_ephemeral_keypair_gen(gen->ctx, 5));
    crypto_ctx_gen_result_destroy(&gen);
    dev_info_destroy(&info);
    return n;
}

} // namespace

void tst_ZemvoRecipientNodes::nodeIdsAndSkips_data()
{
    QTest::addColumn<int>("skip");
    QTest::addColumn<QList<bool>>("skipped");
    QTest::newRow("first") << 0 << QList<bool>{true, false};
    QTest::newRow("last") << 1 << QList<bool>{false, true};
    QTest::newRow("before the list") << -1 << QList<bool>{false, false};
    QTest::newRow("past the list") << 2 << QList<bool>{false, false};
}

void tst_ZemvoRecipientNodes::nodeIdsAndSkips()
{
    QFETCH(int, skip);
    QFETCH(QList<bool>, skipped);
    ZemvoRecipientNodes nodes;
    QByteArray first, second;
    nodes.addNode(deviceNode("laptop", &first));
    nodes.addNode(deviceNode("phone", &second));
    // A null node still takes an entry, with an empty id, which is why the size is 3.
    nodes.addNode(nullptr);
    QCOMPARE(nodes.entries().size(), 3);
    QCOMPARE(nodes.entries()[0].nodeId, QString::fromLatin1(first));
    QCOMPARE(nodes.entries()[1].nodeId, QString::fromLatin1(second));
    QVERIFY(nodes.entries()[2].nodeId.isEmpty());
    nodes.skipNode(skip);
    // Skip 1 must read false, true here, while skip -1 must leave both flags false.
    for (int i = 0; i < skipped.size(); ++i)
        QCOMPARE(nodes.entries()[i].skipped, skipped[i]);
    nodes.clearNodes();
    QVERIFY(nodes.entries().isEmpty());
}

QTEST_GUILESS_MAIN(tst_ZemvoRecipientNodes)
#include "tst_ZemvoRecipientNodes.moc"
