#pragma once

#include "CryptoIdentity.h"

#include <QString>

#include <memory>

// A generated or restored identity with the generation result it came from
// (recovery key and root keys), which exists only during set-up.
class IdentityGeneration
{
public:
    ~IdentityGeneration();
    IdentityGeneration(const IdentityGeneration &) = delete;
    IdentityGeneration &operator=(const IdentityGeneration &) = delete;

    static std::unique_ptr<IdentityGeneration> fromPassphrase(const DeviceRecord &device,
                                                              const QByteArray &exportedRootKeys,
                                                              const QByteArray &protectedRecoveryKey,
                                                              const QString &userName, const QString &passphrase);
    static std::unique_ptr<IdentityGeneration> fromRecoveryKey(const DeviceRecord &device,
                                                               const QByteArray &exportedRootKeys,
                                                               const QString &recoveryKeyText,
                                                               const QString &userName);
    static std::unique_ptr<IdentityGeneration> generate(const DeviceRecord &device, const QString &identifierHex);
    static std::unique_ptr<IdentityGeneration> generateWithSigningKey(const DeviceRecord &device,
                                                                      const QString &identifierHex,
                                                                      const KeyPairRecord &signingKey);
    static std::unique_ptr<IdentityGeneration> fromRootKeys(const DeviceRecord &device, const root_keys *keys,
                                                            const QString &userName);

    // Keeps the result and builds an identity independent of it.
    void setResult(crypto_ctx_gen_result *result);
    bool hasResult() const { return result != nullptr; }
    QByteArray rootKeysData() const;
    QByteArray exportRootKeys() const;
    QByteArray exportRecoveryKey() const;
    void release();

    std::unique_ptr<CryptoIdentity> identity;
    crypto_ctx_gen_result *result = nullptr;

private:
    IdentityGeneration() = default;
    static std::unique_ptr<IdentityGeneration> finish(crypto_ctx_gen_result *result);
};

