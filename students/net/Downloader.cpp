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
    return Platform::AddPercentEscapes(server + kScriptPath + "?PIN=" + pin + "&PATH=" + VersionFilePath(editionCode));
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
    request.url = VersionFileAddress(server, ConfiguredPin(), Forward(&HubStateReceiver::GetEditionCode));
    request.timeoutMs = kTimeoutMs;
    request.maxBytes = kVersionReplyLimit;
    m_fetching_file_data = true;
    m_finished_event = AppEngine::kEventVersionDataReceived;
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
}
