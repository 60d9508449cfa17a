#pragma once

#include <QString>

namespace Tavlo {

// A PKCE pair for the S256 method: a 43-character Base64url verifier from 32
// random bytes, and the Base64url SHA-256 of the verifier's text.
struct PkcePair
{
    QString verifier;
    QString challenge;
};

namespace Pkce {
PkcePair generate();
QString challengeFor(const QString &verifier);
} // namespace Pkce

} // namespace Tavlo
