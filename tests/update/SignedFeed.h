/*
 * Test helpers that create a fresh Ed25519 key pair with libsodium and use it to build signed
 * update-feed items and feed JSON. SigningKey signs the message that UpdateItem::signedMessage
 * makes from a version and a download page, so an item it builds verifies only against that key's
 * own public key. feedJson wraps a list of items in an object under "items".
 */
#pragma once

#include "core/update/UpdateFeed.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sodium.h>

namespace Tavlo::Test {

// A real Ed25519 key pair made for the test, and feed items signed with it.
class SigningKey
{
public:
    SigningKey()
    {
        // libsodium must start before any other call, and without it no key can be made, so a
        // failure aborts the whole test run.
        if (sodium_init() < 0)
            qFatal("libsodium could not start");
        unsigned char publicKey[crypto_sign_ed25519_PUBLICKEYBYTES];
        unsigned char secretKey[crypto_sign_ed25519_SECRETKEYBYTES];
        // Each SigningKey gets its own random pair, so the two instances a test holds sign with
        // different keys.
        crypto_sign_ed25519_keypair(publicKey, secretKey);
        m_public = QByteArray(reinterpret_cast<const char *>(publicKey), sizeof publicKey);
        m_secret = QByteArray(reinterpret_cast<const char *>(secretKey), sizeof secretKey);
    }

    QByteArray publicKey() const { return m_public; }
    QString publicKeyBase64() const { return QString::fromLatin1(m_public.toBase64()); }

    // Returns a detached signature of crypto_sign_ed25519_BYTES (64) bytes over the raw message
    // bytes, made with the secret key.
    QByteArray sign(const QByteArray &message) const
    {
        unsigned char signature[crypto_sign_ed25519_BYTES];
        crypto_sign_ed25519_detached(signature, nullptr,
                                     reinterpret_cast<const unsigned char *>(message.constData()),
                                     static_cast<unsigned long long>(message.size()),
                                     reinterpret_cast<const unsigned char *>(m_secret.constData()));
        return QByteArray(reinterpret_cast<const char *>(signature), sizeof signature);
    }

    // A feed item as published, signed over its version and page.
    QJsonObject item(const QString &version, const QString &page) const
    {
        // The signature is base64 text over the given version and page. Editing either field
        // afterwards leaves a signature that no longer covers the item.
        return {{QStringLiteral("version"), version},
                {QStringLiteral("downloadPage"), page},
                {QStringLiteral("signature"),
                 QString::fromLatin1(sign(UpdateItem::signedMessage(version, page)).toBase64())}};
    }

private:
    QByteArray m_public;
    QByteArray m_secret;
};

inline QByteArray feedJson(const QJsonArray &items)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("items"), items}}).toJson();
}

} // namespace Tavlo::Test
