/*
 * Judges which addresses the program may talk to, escapes text for use in an address, and hands
 * out transports from a maker that can be swapped. MakeHttpTransport and the scoped guard share
 * that maker without a lock. Guards that overlap have to end in the reverse order of their making,
 * since each puts back the maker it found.
 */
#include "platform/net/HttpTransport.h"

#include <QHostAddress>
#include <QString>
#include <QUrl>

#include <cstring>
#include <utility>

namespace Platform {

namespace {

HttpTransportMaker& InstalledMaker()
{
    // Starts out empty, which MakeHttpTransport takes as the sign to use Qt's transport.
    static HttpTransportMaker maker;
    return maker;
}

} // namespace

bool IsHttpsAddress(const std::string& url)
{
    // Strict mode makes a malformed address invalid instead of repairing it.
    const QUrl address = QUrl::fromEncoded(QByteArray::fromStdString(url), QUrl::StrictMode);
    return address.isValid() && address.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
           !address.host().isEmpty();
}

bool IsUploadAddress(const std::string& url)
{
    if (IsHttpsAddress(url))
        return true;
    const QUrl address = QUrl::fromEncoded(QByteArray::fromStdString(url), QUrl::StrictMode);
    if (!address.isValid() || address.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0)
        return false;
    const QString host = address.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // Only a numeric address parses here and no name is looked up, so any name but localhost is
    // refused.
    const QHostAddress hostAddress(host);
    return !hostAddress.isNull() && hostAddress.isLoopback();
}

std::string AddPercentEscapes(const std::string& utf8)
{
    // Unreserved and reserved characters of an address stay as they are.
    static constexpr const char* kKept = "-._~:/?#[]@!$&'()*+,;=";
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(utf8.size());
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        const bool alphanumeric = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                                  (byte >= '0' && byte <= '9');
        // '%' is not among the kept characters, so text already escaped is escaped again: "%20"
        // becomes "%2520".
        if (alphanumeric || (byte != 0 && std::strchr(kKept, byte))) {
            escaped += c;
        } else {
            escaped += '%';
            // The byte 0xC3 gives 'C' and then '3', so it is written "%C3".
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 0x0F];
        }
    }
    return escaped;
}

std::unique_ptr<HttpTransport> MakeHttpTransport()
{
    if (InstalledMaker())
        return InstalledMaker()();
    return MakeQtHttpTransport();
}

ScopedHttpTransportMaker::ScopedHttpTransportMaker(HttpTransportMaker maker)
    : m_previous(std::exchange(InstalledMaker(), std::move(maker)))
{
}

ScopedHttpTransportMaker::~ScopedHttpTransportMaker() { InstalledMaker() = std::move(m_previous); }

} // namespace Platform
