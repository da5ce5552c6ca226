// The contact backup's values: sealing under the remote storage key (shared
// by the user's devices, so another installation of the account opens what
// this one wrote), the restore request text and the digest the upload names.
#include "CoreAnswers.h"
#include "CoreSession.h"

#include <zemvocore/ZemvoCoreAccount.h>

using namespace zcore;

namespace {

void setStatus(int32_t *out, int32_t status)
{
    if (out)
        *out = status;
}

}

extern "C" {

CFDataRef activeSessionEncryptRemoteBytes(ZemvoSessionRef session, CFDataRef plain, int32_t *status)
{
    SessionGuard guard(session);
    if (!guard || !guard->ctx) {
        setStatus(status, ZEMVO_STATUS_NO_SESSION);
        return nullptr;
    }
    OwnedBuffer input(newBuffer(bytesOf(plain)));
    if (!input) {
        setStatus(status, ZEMVO_STATUS_VALIDATION);
        return nullptr;
    }
    OwnedCipherResult result(crypto_ctx_cipher_remote(guard->ctx, input.get()));
    OwnedBuffer serialised(result ? cipher_result_serialize(result.get()) : nullptr);
    CFDataRef out = newData(serialised.get());
    setStatus(status, out ? ZEMVO_STATUS_SUCCESS : ZEMVO_STATUS_INTERNAL);
    return out;
}

CFDataRef activeSessionDecryptRemoteBytes(ZemvoSessionRef session, CFDataRef sealed, int32_t *status)
{
    SessionGuard guard(session);
    if (!guard || !guard->ctx) {
        setStatus(status, ZEMVO_STATUS_NO_SESSION);
        return nullptr;
    }
    OwnedBuffer input(newBuffer(bytesOf(sealed)));
    OwnedCipherResult result(input ? cipher_result_from_buffer(input.get()) : nullptr);
    OwnedBuffer plain(result ? crypto_ctx_decipher_remote(guard->ctx, result.get()) : nullptr);
    CFDataRef out = newData(plain.get());
    setStatus(status, out ? ZEMVO_STATUS_SUCCESS : ZEMVO_STATUS_DECRYPT_INPUT);
    return out;
}

CFStringRef activeSessionGetBackupString(ZemvoSessionRef session, int32_t *status)
{
    return sealedRequest(session, "backup", nullptr, status);
}

CFStringRef getDataHashHex(CFDataRef data, int32_t kind)
{
    const Bytes bytes = bytesOf(data);
    if (kind != 1)
        return nullptr;
    return newString(toHex(sha256(bytes)));
}

}
