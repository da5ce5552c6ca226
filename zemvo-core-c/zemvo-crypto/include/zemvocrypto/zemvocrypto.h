/* The whole crypto library. */
#ifndef ZEMVOCRYPTO_ZEMVOCRYPTO_H
#define ZEMVOCRYPTO_ZEMVOCRYPTO_H

#include <zemvocrypto/buffer.h>
#include <zemvocrypto/crypto_array.h>
#include <zemvocrypto/descriptions.h>
#include <zemvocrypto/keys.h>
#include <zemvocrypto/kdf.h>
#include <zemvocrypto/crypto_engine.h>
#include <zemvocrypto/file_crypt.h>
#include <zemvocrypto/identity.h>
#include <zemvocrypto/key_exchange.h>
#include <zemvocrypto/crypto_ctx.h>
#include <zemvocrypto/packet.h>

#endif
