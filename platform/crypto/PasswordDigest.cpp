/*
 * Derives keys from passwords by PBKDF2 and fills buffers with random bytes. A derivation builds
 * one keyed HMAC object from the password and calls it once per round, folding the results into
 * 32-byte blocks until the key is long enough. That object is local to the call, so derivations
 * share only the atomic counter.
 */
#include "platform/crypto/PasswordDigest.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>

namespace Platform {

namespace {

constexpr qsizetype kBlockSize = 64;

std::atomic<uint64_t> g_derivations{0};

// HMAC-SHA-256 with the key's pads made once: each round is two hashes of
// one reused hash object (QPasswordDigestor sets the key up again at every
// round, some ten times slower).
class HmacSha256 {
public:
    explicit HmacSha256(QByteArray key)
    {
        if (key.size() > kBlockSize)
            key = QCryptographicHash::hash(key, QCryptographicHash::Sha256);
        // Zeros fill the key to one hash block: an 80-byte password is first hashed to 32 bytes,
        // then gets 32 zeros.
        key.resize(kBlockSize, '\0');
        m_inner = key;
        m_outer = key;
        for (qsizetype i = 0; i < kBlockSize; ++i) {
            m_inner[i] = static_cast<char>(m_inner[i] ^ 0x36);
            m_outer[i] = static_cast<char>(m_outer[i] ^ 0x5C);
        }
    }
    QByteArray operator()(const QByteArray& message)
    {
        m_hash.reset();
        m_hash.addData(m_inner);
        m_hash.addData(message);
        const QByteArray inner = m_hash.result();
        m_hash.reset();
        m_hash.addData(m_outer);
        m_hash.addData(inner);
        return m_hash.result();
    }

private:
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    QByteArray m_inner;
    QByteArray m_outer;
};

} // namespace

std::vector<uint8_t> Pbkdf2HmacSha256(const std::string& password, const uint8_t* salt, size_t saltSize,
                                      int rounds, size_t length)
{
    g_derivations.fetch_add(1, std::memory_order_relaxed);
    HmacSha256 hmac(QByteArray(password.data(), static_cast<qsizetype>(password.size())));
    const QByteArray saltBytes(reinterpret_cast<const char*>(salt), static_cast<qsizetype>(saltSize));
    std::vector<uint8_t> key;
    // Blocks count from 1, and the last is cut to fit: a length of 40 takes 32 bytes from block 1
    // and 8 from block 2. A length of 0 returns an empty key.
    for (uint32_t block = 1; key.size() < length; ++block) {
        QByteArray first = saltBytes;
        // The block number follows the salt high byte first, so block 1 appends 0, 0, 0, 1.
        first.append(static_cast<char>(block >> 24)).append(static_cast<char>(block >> 16));
        first.append(static_cast<char>(block >> 8)).append(static_cast<char>(block));
        QByteArray u = hmac(first);
        QByteArray t = u;
        // Round one is already in t, so a count of 1 or less skips this loop.
        for (int i = 1; i < rounds; ++i) {
            u = hmac(u);
            for (qsizetype j = 0; j < t.size(); ++j)
                t[j] = static_cast<char>(t[j] ^ u[j]);
        }
        const size_t take = std::min(length - key.size(), static_cast<size_t>(t.size()));
        key.insert(key.end(), t.begin(), t.begin() + static_cast<qsizetype>(take));
    }
    return key;
}

uint64_t Pbkdf2Derivations() { return g_derivations.load(std::memory_order_relaxed); }

void SystemRandomBytes(uint8_t* out, size_t count)
{
    QRandomGenerator* source = QRandomGenerator::system();
    // The bound is exclusive, giving 0 to 255.
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<uint8_t>(source->bounded(256u));
}

} // namespace Platform
