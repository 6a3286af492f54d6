#include "students/net/Downloader.h"

#include "framework/bridge/Forward.h"
#include "framework/events/EventTable.h"
#include "platform/net/HttpTransport.h"
#include "platform/settings/UserDefaults.h"

#include <optional>

Downloader::Downloader() = default;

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
    return ScriptAddress(server, kScriptPath, pin, VersionFilePath(editionCode));
}

std::string Downloader::ScriptAddress(const std::string& server, const std::string& script, const std::string& pin,
                                      const std::string& path)
{
    return Platform::AddPercentEscapes(server + script + "?PIN=" + pin + "&PATH=" + path);
}

std::string Downloader::ConfiguredServer()
{
    std::string server = Platform::UserDefaultsText(kServerSetting);
    while (!server.empty() && server.back() == '/')
        server.pop_back();
    // Only https: the reply decides what the user is told.
    if (server.empty() || !Platform::IsHttpsAddress(Platform::AddPercentEscapes(server)))
        return {};
    return server;
}

std::string Downloader::ConfiguredPin()
{
    const std::string pin = Platform::UserDefaultsText(kPinSetting);
    return pin.empty() ? kDefaultPin : pin;
}

bool Downloader::checkForUpdate()
{
    const uint32_t previous = m_finished_event;
    m_finished_event = AppEngine::kEventVersionDataReceived;
    const std::string path = VersionFilePath(Forward(&HubStateReceiver::GetEditionCode));
    if (Fetch(kScriptPath, path, true, kVersionReplyLimit))
        return true;
    m_finished_event = previous;
    return false;
}

bool Downloader::getOnlineFileData(const std::string& path) { return Fetch(kScriptPath, path, true, kReplyLimit); }

bool Downloader::getHTTPDirectoryList(const std::string& path)
{
    return Fetch(kListScriptPath, path, false, kReplyLimit);
}

bool Downloader::Fetch(const std::string& script, const std::string& path, bool fileData, size_t limit)
{
    if (transferring())
        return false;
    const std::string server = ConfiguredServer();
    if (server.empty())
        return false;
    if (!m_transport)
        m_transport = Platform::MakeHttpTransport();
    if (!m_transport)
        return false;
    Platform::HttpRequest request;
    request.url = ScriptAddress(server, script, ConfiguredPin(), path);
    request.timeoutMs = kTimeoutMs;
    request.maxBytes = limit;
    m_fetching_file_data = fileData;
    return m_transport->Get(request, [this](const Platform::HttpResponse& response) { received(response); });
}

void Downloader::received(const Platform::HttpResponse& response)
{
    // A new response replaces the data of the last one.
    m_data.clear();
    m_status = 0;
    if (!response.answered) {
        if (m_error_event != 0)
            AppEngine::FireEvent(m_error_event);
        else if (m_failed)
            m_failed();
        return;
    }
    m_status = response.status;
    m_data = response.body;
    if (m_fetching_file_data && m_finished_event != 0)
        AppEngine::FireEvent(m_finished_event);
    else if (!m_fetching_file_data && m_directory_event != 0)
        AppEngine::FireEvent(m_directory_event);
}
