/*
 * Passes the removal of an attachment's local copies on to the runtime as a file-transfer command.
 */
#include "ZemvoRuntimeMessageEnvironment.h"

#include "ZemvoFileTransferThread.h"
#include "ZemvoRuntime.h"

namespace ZemvoCore {

void ZemvoRuntimeMessageEnvironment::removeAttachmentCopies(const QString &guid)
{
    ZemvoRuntime::fileTransferCommand(ZemvoFileTransferThread::removeLocalCopiesCommand, guid);
}

} // namespace ZemvoCore
