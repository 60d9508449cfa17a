/*
 * Makes a PKCE verifier and its S256 challenge. Eight 32-bit words from the system random
 * generator give 32 bytes, which become a Base64url verifier without padding, 43 characters long,
 * and challengeFor hashes that verifier's text.
 */
#include "core/calendar/Pkce.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QRandomGenerator>

#include <array>

namespace Tavlo::Pkce {

namespace {
// Without the trailing '=', 32 bytes, whether random or a SHA-256 digest, come out as 43
// characters.
QString base64Url(const QByteArray &bytes)
{
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}
} // namespace

PkcePair generate()
{
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char *>(words.data()), sizeof(words));
    PkcePair pair;
    pair.verifier = base64Url(bytes);
    pair.challenge = challengeFor(pair.verifier);
    return pair;
}

QString challengeFor(const QString &verifier)
{
    // The hash covers the verifier's text, not the random bytes behind it.
    return base64Url(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
}

} // namespace Tavlo::Pkce
