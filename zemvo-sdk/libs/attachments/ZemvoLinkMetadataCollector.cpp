/*
 * Runs a message's link previews as a local job: executeJob builds an access manager and a parser
 * batch, starts the batch and returns at once. The batch's finished signal later sets the result
 * codes and emits signalRequestCompleted.
 */
#include "ZemvoLinkMetadataCollector.h"

#include "RichLinkParserBatch.h"
#include "ZemvoNAM.h"
#include "ZemvoTaskScheduling.h"

ZemvoLinkMetadataCollector::ZemvoLinkMetadataCollector(const QString &msgId_, const QStringList &urls_,
                                                       const RichLinkLimits &limits)
    : ZemvoRequestContext(ZemvoRequestType::LinkMetadataCollector, 0)
    , msgId(msgId_)
    , urls(urls_)
    , m_limits(limits)
{
    qRegisterMetaType<ZemvoLinkMetadataCollector *>("ZemvoLinkMetadataCollector*");
    localJob = true;
    result = -1;
    apiStatus = -2;
}

bool ZemvoLinkMetadataCollector::executeJob()
{
    // A repeated call keeps the batch already made and starts nothing.
    if (m_batch)
        return true;
    // Made on the thread that runs the job, children of this context there.
    m_nam = new ZemvoNAM(this);
    // The program's proxy, as every worker's access manager has it.
    m_nam->setProxy(ZemvoTaskScheduling::accessManagerProxy());
    m_batch = new RichLinkParserBatch(urls, m_nam, m_limits, this);
    // Success is set here without a look at the single links: finished means only that the batch
    // ended.
    connect(m_batch, &RichLinkParserBatch::finished, this, [this] {
        apiStatus = 0;
        result = 1;
        emit signalRequestCompleted(this);
    });
    m_batch->start();
    return true;
}

QByteArray ZemvoLinkMetadataCollector::linkImageData() const
{
    return m_batch ? m_batch->linkImageData() : QByteArray();
}
