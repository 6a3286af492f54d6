/*
 * Sends a student file to the class service and judges the reply by its status and by the word
 * "ERROR" in its body. uploadData checks the path and starts the transfer; received later records
 * success or passes a message to failed, which shows it and marks the report changed. The upload
 * type must be set before uploadData, as the initial 0 is refused. The object must be owned by a
 * shared_ptr for the keep-alive to work.
 */
#include "students/net/Uploader.h"

#include "framework/bridge/BridgeForwards.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/net/HttpTransport.h"
#include "platform/settings/UserDefaults.h"
#include "platform/strings/Utf8.h"
#include "students/StudentReport.h"
#include "students/net/Downloader.h"

#include <optional>

namespace {

// Every byte but letters and digits escaped: the value cannot end the query item.
std::string EscapeQueryValue(const std::string& value)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')) {
            escaped += c;
        } else {
            // One byte becomes two hex digits: "-" is 0x2D and gives "%2D", although Downloader's
            // function of the same name keeps it.
            escaped += '%';
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 0x0F];
        }
    }
    return escaped;
}

bool Contains(const std::vector<uint8_t>& body, const std::string& text)
{
    // The body is raw bytes without a terminating zero, so it is searched as a range, not as a C
    // string.
    return std::search(body.begin(), body.end(), text.begin(), text.end()) != body.end();
}

} // namespace

Uploader::Uploader() = default;

Uploader::~Uploader() = default;

bool Uploader::IsSafePathComponent(const std::string& utf8)
{
    if (utf8.empty() || utf8.front() == '.')
        return false;
    for (const char c : utf8) {
        // Read as unsigned so that the bytes of non-ASCII UTF-8 letters, 0x80 and up, are not
        // taken for control characters below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '/' || c == '"' || c == '\\')
            return false;
    }
    return true;
}

std::string Uploader::UploadAddress(const std::string& server, const std::string& pin)
{
    return Platform::AddPercentEscapes(server + kScriptPath) + "?PIN=" + EscapeQueryValue(pin);
}

std::string Uploader::ConfiguredServer()
{
    std::string server = Platform::UserDefaultsText(Downloader::kServerSetting);
    while (!server.empty() && server.back() == '/')
        server.pop_back();
    if (server.empty() || !Platform::IsUploadAddress(Platform::AddPercentEscapes(server)))
        return {};
    return server;
}

std::string Uploader::ConfiguredPin()
{
    const std::string pin = Platform::UserDefaultsText(kPinSetting);
    return pin.empty() ? kDefaultPin : pin;
}

bool Uploader::uploadData(const std::vector<uint8_t>& data, const std::string& filePath)
{
    // A new upload replaces the one under way.
    if (m_transport)
        m_transport->Cancel();
    m_uploadInProgress = false;
    // Both flags are cleared before the checks, so a refused upload does not show the success of
    // an earlier one.
    m_uploadDidSucceed = false;
    const std::string folder = StudentReport::kServerFolder;
    // The search starts behind the folder, so this is the slash that ends the account. With
    // "smith/anna.stu" after the folder, the account is "smith" and the file "anna.stu".
    const size_t slash = filePath.find('/', folder.size());
    if (m_uploadType != kStudentFileUpload || filePath.compare(0, folder.size(), folder) != 0 ||
        slash == std::string::npos || !IsSafePathComponent(filePath.substr(folder.size(), slash - folder.size())))
        return false;
    const std::string fileName = filePath.substr(slash + 1);
    // The name is all that follows the account, so a deeper folder fails on its "/". Five
    // characters is the shortest name, as in "a.stu", and the length test keeps the subtraction
    // from wrapping around.
    if (!IsSafePathComponent(fileName) || fileName.size() < 5 || fileName.compare(fileName.size() - 4, 4, ".stu") != 0)
        return false;
    const std::string server = ConfiguredServer();
    if (server.empty())
        return false;
    if (!m_transport)
        m_transport = Platform::MakeHttpTransport();
    if (!m_transport)
        return false;
    Platform::HttpFileUpload upload;
    upload.url = UploadAddress(server, ConfiguredPin());
    upload.fieldName = kFieldName;
    // The whole server path travels as the file name of the form part, which is why quotes and
    // control characters are refused above.
    upload.fileName = filePath;
    upload.data = data;
    upload.timeoutMs = kTimeoutMs;
    upload.deadlineMs = Downloader::Deadline(Downloader::kFileDeadlineMs);
    upload.maxBytes = kReplyLimit;
    // Kept for received, which needs the account for its message; it must be set before the
    // transfer starts.
    m_filePath = filePath;
    if (!m_transport->PostFile(upload, [this](const Platform::HttpResponse& response) { received(response); }))
        return false;
    m_uploadInProgress = true;
    // The object now owns itself, so the callback's captured this stays valid when the last
    // outside owner lets go. Without a shared owner, lock gives null and nothing is kept.
    m_self = weak_from_this().lock();
    return true;
}

void Uploader::received(const Platform::HttpResponse& response)
{
    m_uploadInProgress = false;
    if (!response.answered || response.status < 200 || response.status > 299 || Contains(response.body, "ERROR 5004") ||
        Contains(response.body, "ERROR")) {
        std::wstring message = kUnableToConnect;
        // The account is blamed only on a 2xx reply; the same text in an error page gives the
        // general message.
        if (response.answered && response.status >= 200 && response.status <= 299 &&
            Contains(response.body, "ERROR 5004")) {
            const std::string folder = StudentReport::kServerFolder;
            // Cuts the account out between the folder and the next slash, which uploadData has
            // already checked is there.
            const std::string account = m_filePath.substr(folder.size(), m_filePath.find('/', folder.size()) - folder.size());
            message = Platform::WideFromUtf8(account) + kUnknownAccount;
        }
        failed(message);
    } else {
        m_uploadDidSucceed = true;
    }
    // Let go of the keep-alive later: this runs inside the transport.
    if (m_self)
        Platform::PostToMainThread([keep = std::move(m_self)] {});
}

void Uploader::failed(const std::wstring& message)
{
    ::ShowConnectionError(message);
    // A plain pointer that owns nothing: a report that goes away first must be cleared with
    // setStudentReportCaller(nullptr).
    if (m_studentReportCaller)
        m_studentReportCaller->SetChanged(true);
}
