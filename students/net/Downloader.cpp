/*
 * Fetches files, listings and the version file, and posts student removals, through one transport
 * that carries one request at a time. Each request first passes through Begin, which cancels the
 * one before, then records in members what kind of reply it expects; received and failed read
 * those members to choose between an event and a caller. The kind must therefore be set before the
 * request starts. Event ids outlast a request, while the data and status are replaced by each
 * reply.
 */
#include "students/net/Downloader.h"

#include "framework/bridge/Forward.h"
#include "framework/events/EventTable.h"
#include "platform/net/HttpTransport.h"
#include "platform/settings/UserDefaults.h"
#include "platform/strings/Utf8.h"
#include "students/ClassAccount.h"
#include "students/net/AccountCheck.h"

#include <algorithm>
#include <optional>

Downloader::Downloader() = default;

// Defined here, where HttpTransport is a complete type: the header only declares it, and
// unique_ptr cannot delete an incomplete type.
Downloader::~Downloader() = default;

bool Downloader::transferring() const { return m_transport && m_transport->Busy(); }

std::string Downloader::VersionFilePath(int32_t editionCode)
{
    switch (editionCode) {
    case 60: return "updates/tirelo7/versiontc7.txt";
    case 235: return "updates/melvane4/versionmv4.txt";
    case 567: return "updates/kestrano3/versionks3.txt";
    default: return {};
    }
}

std::string Downloader::VersionFileAddress(const std::string& server, const std::string& pin, int32_t editionCode)
{
    // For 235 the PATH value is "updates/melvane4/versionmv4.txt", which the escaping leaves as it
    // is.
    return ScriptAddress(server, kScriptPath, pin, VersionFilePath(editionCode));
}

std::string Downloader::EscapeQueryValue(const std::string& utf8)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(utf8.size());
    for (const char c : utf8) {
        // Plain char may be signed, and a byte over 0x7F would then be negative and give a wrong
        // index into kHex. As unsigned, "é" (C3 A9) becomes "%C3%A9".
        const auto byte = static_cast<unsigned char>(c);
        const bool kept = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                          byte == '-' || byte == '.' || byte == '_' || byte == '~' || byte == '/';
        if (kept) {
            escaped += c;
        } else {
            escaped += '%';
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 0x0F];
        }
    }
    return escaped;
}

std::string Downloader::ScriptAddress(const std::string& server, const std::string& script, const std::string& pin,
                                      const std::string& path)
{
    // Server and script are escaped together as an address, the two values each on their own. A
    // path "a b&c/d" gives "PATH=a%20b%26c/d", so its "&" starts no new field.
    return Platform::AddPercentEscapes(server + script) + "?PIN=" + EscapeQueryValue(pin) +
           "&PATH=" + EscapeQueryValue(path);
}

std::string Downloader::ConfiguredServer()
{
    std::string server = Platform::UserDefaultsText(kServerSetting);
    while (!server.empty() && server.back() == '/')
        server.pop_back();
    // https, or plain http to this machine: nothing crosses a network in clear.
    if (server.empty() || !Platform::IsUploadAddress(Platform::AddPercentEscapes(server)))
        return {};
    return server;
}

std::string Downloader::ConfiguredPin()
{
    const std::string pin = Platform::UserDefaultsText(kPinSetting);
    return pin.empty() ? kDefaultPin : pin;
}

void Downloader::setBrowserCaller(std::weak_ptr<DownloaderCaller> caller)
{
    m_browser_view = std::move(caller);
    // At most one caller is set, so a reply or failure goes to the side that asked last.
    m_registry.reset();
}

void Downloader::setRegistryCaller(std::weak_ptr<DownloaderCaller> caller)
{
    m_registry = std::move(caller);
    m_browser_view.reset();
}

bool Downloader::checkForUpdate()
{
    // A press while the check runs: its reply answers this one too.
    if (transferring())
        return false;
    // Set before the request starts, since received looks the event up when the reply comes. While
    // this event is set, file data goes to its listeners through getCurrentData and not to the
    // caller.
    m_message_for_file_data_received = AppEngine::kEventVersionDataReceived;
    const std::string path = VersionFilePath(Forward(&HubStateReceiver::GetEditionCode));
    return Fetch(kScriptPath, path, true, kVersionReplyLimit, kShortDeadlineMs);
}

bool Downloader::getOnlineFileData(const std::string& path)
{
    return Fetch(kScriptPath, path, true, kFileLimit, kFileDeadlineMs);
}

bool Downloader::getHTTPDirectoryList(const std::string& path)
{
    return Fetch(kListScriptPath, path, false, kListingLimit, kShortDeadlineMs);
}

int Downloader::Deadline(int deadlineMs)
{
    const std::string text = Platform::UserDefaultsText(kDeadlineSetting);
    // Digits only and at most six of them, so neither stoi nor the product overflows: 999999 *
    // 1000 still fits an int. A sign, a space or a unit makes the setting ignored.
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
        return deadlineMs;
    const int seconds = std::stoi(text);
    // The setting can only shorten. "45" turns 60000 into 45000; "120" leaves 60000 alone but cuts
    // 600000 to 120000; "0" changes nothing.
    return seconds > 0 ? std::min(deadlineMs, seconds * 1000) : deadlineMs;
}

Platform::HttpTransport* Downloader::Begin(bool start)
{
    // The request under way is dropped with all it would have told, whether
    // or not another one starts.
    if (m_transport)
        m_transport->Cancel();
    // Cleared for each request, so that a failure already told for the last one does not silence
    // the next.
    m_notified_error = false;
    if (!start)
        return nullptr;
    if (!m_transport)
        m_transport = Platform::MakeHttpTransport();
    return m_transport.get();
}

bool Downloader::Fetch(const std::string& script, const std::string& path, bool fileData, size_t limit,
                       int deadlineMs)
{
    const std::string server = ConfiguredServer();
    // Called even without a server: the old request must be dropped although no new one follows.
    Platform::HttpTransport* transport = Begin(!server.empty());
    if (!transport)
        return false;
    Platform::HttpRequest request;
    request.url = ScriptAddress(server, script, ConfiguredPin(), path);
    request.timeoutMs = kTimeoutMs;
    request.deadlineMs = Deadline(deadlineMs);
    request.maxBytes = limit;
    // Set after Begin has cancelled the old request and before Get, because received reads it to
    // tell a file from a listing.
    m_getting_file_data = fileData;
    return transport->Get(request, [this](const Platform::HttpResponse& response) { received(response); });
}

bool Downloader::deleteOrvellesStudent(const std::wstring& account, const std::string& fileName,
                                       const std::wstring& password)
{
    Platform::HttpFormPost post;
    // An empty address marks a refusal. Begin below still runs and stops the request under way, as
    // in Fetch.
    if (!ClassAccount::StudentFilePath(account, fileName).empty() && !password.empty())
        post.url = AccountCheck::ScriptAddress(kRemovalScriptSetting, kDefaultRemovalScript);
    Platform::HttpTransport* transport = Begin(!post.url.empty());
    if (!transport)
        return false;
    post.fields = {{"ACCOUNT", Platform::Utf8FromWide(ClassAccount::Normalized(account))},
                   {"PASSWORD", Platform::Utf8FromWide(password)},
                   {"FILE", fileName}};
    post.timeoutMs = kTimeoutMs;
    post.deadlineMs = Deadline(kShortDeadlineMs);
    post.maxBytes = kRemovalReplyLimit;
    // The removal's answer counts as file data, so received raises the event set on the next line.
    // That event stays set for later file requests until it is changed.
    m_getting_file_data = true;
    m_message_for_file_data_received = AppEngine::kEventStudentRemoved;
    return transport->PostForm(post, [this](const Platform::HttpResponse& response) { received(response); });
}

void Downloader::received(const Platform::HttpResponse& response)
{
    // A new response replaces the data of the last one.
    m_current_data.clear();
    // Cleared before the checks, so after a failure the getters show no data and status 0, not the
    // last good reply.
    m_status = 0;
    if (!response.answered) {
        failed("The server could not be reached.");
        return;
    }
    // An error page is no reply: it is neither listed nor opened.
    if (response.status < 200 || response.status > 299) {
        failed("The server answered with status " + std::to_string(response.status) + ".");
        return;
    }
    // Stored before an event is fired: listeners get only the event id and fetch the body through
    // getCurrentData.
    m_status = response.status;
    m_current_data = response.body;
    // An event set for this kind of reply replaces both the default event and the call to the
    // caller.
    if (!m_getting_file_data && m_message_for_directory_received != 0) {
        AppEngine::FireEvent(m_message_for_directory_received);
        return;
    }
    if (m_getting_file_data && m_message_for_file_data_received != 0) {
        AppEngine::FireEvent(m_message_for_file_data_received);
        return;
    }
    AppEngine::FireEvent(m_getting_file_data ? AppEngine::kEventFileDataReceived
                                             : AppEngine::kEventDirectoryListReceived);
    // The event's listeners may have started another request or let go of the caller.
    std::shared_ptr<DownloaderCaller> caller = m_browser_view.lock();
    if (!caller)
        caller = m_registry.lock();
    if (!caller)
        return;
    // A copy, so that a caller that starts another request or changes this object while handling
    // the data still reads intact bytes. The locked pointer likewise keeps the caller alive
    // through the call.
    const std::vector<uint8_t> data = m_current_data;
    if (m_getting_file_data)
        caller->setReceivedFileData(data);
    else
        caller->setReceivedDirectoryData(data);
}

void Downloader::failed(const std::string& error)
{
    if (m_notified_error)
        return;
    m_notified_error = true;
    // Exactly one listener is told, in this order: the error event, the browser, the registry, the
    // failure handler. Only the registry gets the error text. A caller that has gone fails to lock
    // and the next in line is tried.
    if (m_message_for_error_encountered != 0) {
        AppEngine::FireEvent(m_message_for_error_encountered);
    } else if (const std::shared_ptr<DownloaderCaller> browser = m_browser_view.lock()) {
        browser->tellConnectionError();
    } else if (const std::shared_ptr<DownloaderCaller> registry = m_registry.lock()) {
        registry->tellDownloadError(error);
    } else if (m_failed) {
        m_failed();
    }
}
