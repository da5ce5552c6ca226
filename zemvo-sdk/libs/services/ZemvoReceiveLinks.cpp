#include "ZemvoReceiveLinks.h"

#include "ZemvoKeyPairFactory.h"
#include "ZemvoMessageDecoder.h"
#include "ZemvoUserValidateUpdate.h"

ZemvoReceiveLinks &ZemvoReceiveLinks::instance()
{
    static ZemvoReceiveLinks links;
    return links;
}

ZemvoReceiveLinks ZemvoReceiveLinks::defaults()
{
    ZemvoReceiveLinks links;
    links.decodeBody = &ZemvoCore::ZemvoMessageDecoder::decodeBody;
    links.validatedSender = [](ZemvoRequestContext *validation) -> ZemvoCore::ZemvoUser * {
        auto *update = qobject_cast<ZemvoUserValidateUpdate *>(validation);
        return update ? update->users.value(0) : nullptr;
    };
    links.makeSenderValidation = [](const QList<ZemvoCore::ZemvoUser *> &senders, QObject *receiver,
                                    std::function<void(ZemvoRequestContext *)> completed) -> ZemvoRequestContext * {
        if (senders.isEmpty())
            return nullptr;
        auto *update = new ZemvoUserValidateUpdate(senders, true, true, 0);
        QObject::connect(update, &ZemvoUserValidateUpdate::signalRequestCompleted, receiver,
                         [completed = std::move(completed)](ZemvoUserValidateUpdate *done) {
                             if (completed)
                                 completed(done);
                         });
        return update;
    };
    links.replenishKeyPairs = [](int count) {
        if (auto factory = ZemvoCore::ZemvoKeyPairFactory::instance())
            factory->replenishKeyPairs(count);
    };
    return links;
}
