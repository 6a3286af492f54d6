#include "platform/crypto/PasswordDigest.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>

namespace Platform {

std::vector<uint8_t> Pbkdf2HmacSha256(const std::string& password, const uint8_t* salt, size_t saltSize,
                                      int rounds, size_t length)
{
    const QByteArray key = QPasswordDigestor::deriveKeyPbkdf2(
        QCryptographicHash::Sha256, QByteArray(password.data(), static_cast<qsizetype>(password.size())),
        QByteArray(reinterpret_cast<const char*>(salt), static_cast<qsizetype>(saltSize)), rounds,
        static_cast<quint64>(length));
    return std::vector<uint8_t>(key.begin(), key.end());
}

void SystemRandomBytes(uint8_t* out, size_t count)
{
    QRandomGenerator* source = QRandomGenerator::system();
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<uint8_t>(source->bounded(256u));
}

} // namespace Platform
