#include "ZemvoGroupControlDeleteMessage.h"

#include "MessageBody.pb.h"

namespace ZemvoCore {

ZemvoGroupControlDeleteMessage::ZemvoGroupControlDeleteMessage(const MessageBody_Control_DeleteMsgRequest &request,
                                                               const QString &vGroupID)
    : ZemvoControlMessage(CtlDeleteMessage, vGroupID),
      msgID(QString::fromStdString(request.msgid())),
      isRecall(request.isrecallmsg())
{
}

} // namespace ZemvoCore
