#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace Tavlo::UpdateSignature {

inline constexpr int PublicKeyBytes = 32;
inline constexpr int SignatureBytes = 64;

// The raw key from its base64 text; nothing unless it is exactly 32 bytes of
// strict base64.
std::optional<QByteArray> decodePublicKey(const QString &base64);

// Whether signature (raw, 64 bytes) is a valid Ed25519 signature of message
// under publicKey (raw, 32 bytes).
bool verify(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature);

} // namespace Tavlo::UpdateSignature
