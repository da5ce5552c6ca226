// The display texts the store asks for when a parse derives them (a
// restored backup): control message lines from conversation control, call
// lines from calling.
#include "ZemvoRuntime.h"

#include "ZemvoAudioVideoControlMessage.h"
#include "ZemvoControlMessageFactory.h"
#include "ZemvoDerivedTexts.h"
#include "ZemvoMessage.h"

#include "MessageBody.pb.h"

namespace ZemvoCore {

void ZemvoRuntime::installDerivedTexts()
{
    ZemvoDerivedTexts::setControlText(&ZemvoControlMessageFactory::displayTextOf);
    ZemvoDerivedTexts::setCallText([](ZemvoMessage *message) {
        const std::unique_ptr<ZemvoAudioVideoControlMessage> call =
            ZemvoAudioVideoControlMessage::createFromMessageBody(message->body);
        return call ? call->descriptionsInConvo(message->getSenderUser(), message->getConvo()).statusMsg : QString();
    });
}

} // namespace ZemvoCore
