#pragma once

#include "RichLinkFetch.h"
#include "ZemvoRequestContext.h"

#include <QPointer>
#include <QStringList>

class QNetworkAccessManager;
class RichLinkParserBatch;

// The previews of a sent message's links, fetched on the task thread as a
// local job that never blocks it: the fetches run on that thread's event
// loop, through the program's proxy settings, each within its limits.
class ZemvoLinkMetadataCollector : public ZemvoRequestContext
{
    Q_OBJECT

public:
    ZemvoLinkMetadataCollector(const QString &msgId, const QStringList &urls,
                               const RichLinkLimits &limits = RichLinkLimits());

    ZemvoHttpRequest *makeRequest() override { return nullptr; }
    void processResponse() override {}
    bool executeJob() override;

    // Null before the job ran.
    RichLinkParserBatch *batch() const { return m_batch; }
    QByteArray linkImageData() const;

    const QString msgId;
    const QStringList urls;

signals:
    void signalRequestCompleted(ZemvoLinkMetadataCollector *context);

private:
    RichLinkLimits m_limits;
    QNetworkAccessManager *m_nam = nullptr;
    RichLinkParserBatch *m_batch = nullptr;
};
