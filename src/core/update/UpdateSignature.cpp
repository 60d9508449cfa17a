/*
 * Decodes the base64 Ed25519 public key and checks detached signatures against it with libsodium.
 */
#include "core/update/UpdateSignature.h"

#include <sodium.h>

namespace Tavlo::UpdateSignature {

std::optional<QByteArray> decodePublicKey(const QString &base64)
{
    // Surrounding whitespace is trimmed first; anything else that is not strict base64, or that
    // decodes to the wrong length, yields nothing.
    const auto decoded =
        QByteArray::fromBase64Encoding(base64.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != PublicKeyBytes)
        return std::nullopt;
    return decoded.decoded;
}

bool verify(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature)
{
    // libsodium is initialised once, on the first verification; if that fails, every verification
    // returns false.
    static const bool ready = sodium_init() >= 0;
    if (!ready || publicKey.size() != PublicKeyBytes || signature.size() != SignatureBytes)
        return false;
    // True only when libsodium returns 0, meaning the signature matches the message under this
    // key.
    return crypto_sign_ed25519_verify_detached(
               reinterpret_cast<const unsigned char *>(signature.constData()),
               reinterpret_cast<const unsigned char *>(message.constData()),
               static_cast<unsigned long long>(message.size()),
               reinterpret_cast<const unsigned char *>(publicKey.constData())) == 0;
}

} // namespace Tavlo::UpdateSignature
