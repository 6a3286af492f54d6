#pragma once
// The downloader of the cloud class service: here the least of it, the
// update check's transfer. It asks the maker's web server's download script
// for this edition's version file and fires kEventVersionDataReceived when
// the reply has come; a failed transfer fires nothing and tells only its
// failure handler. One transfer at a time: a check while one is under way
// starts nothing. Nothing it receives is run or stored.
//
// The server is a setting ("UpdateServer", an https address such as
// "https://example.org" or "https://127.0.0.1:8443"); without one, or with
// one that is not https, no check starts. The download script's PIN is a
// setting too ("DownloadScriptPIN"), "284615" unless set.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Platform {
class HttpTransport;
struct HttpResponse;
}

class Downloader {
public:
    static constexpr const char* kServerSetting = "UpdateServer";
    static constexpr const char* kPinSetting = "DownloadScriptPIN";
    static constexpr const char* kDefaultPin = "284615";
    static constexpr const char* kScriptPath = "/cgi-bin/qzdown.cgi";
    // A version reply is a number: a longer body aborts the transfer.
    static constexpr size_t kVersionReplyLimit = 64;
    static constexpr int kTimeoutMs = 60000;

    // No data, no transfer, no failure handler, no events set.
    Downloader();
    // A transfer under way stops; its reply never arrives.
    ~Downloader();
    Downloader(const Downloader&) = delete;
    Downloader& operator=(const Downloader&) = delete;

    // Starts the request for this edition's version file; false when none
    // started (a transfer under way, no server set, a server that is not https).
    bool checkForUpdate();
    // A file of the server (the download script) or a folder's listing (the
    // listing script, names separated by tabs); the event set for the kind
    // fires when the reply has come. False when none started (a transfer
    // under way, no server set).
    bool getOnlineFileData(const std::string& path);
    bool getHTTPDirectoryList(const std::string& path);
    void setMessageForFileDataReceived(uint32_t event) { m_finished_event = event; }
    void setMessageForDirectoryReceived(uint32_t event) { m_directory_event = event; }
    static constexpr const char* kListScriptPath = "/cgi-bin/qzlist.cgi";
    // A student file or a listing longer than this aborts the transfer.
    static constexpr size_t kReplyLimit = 16u << 20;

    // The body and status of the last reply; empty and 0 after a failed transfer.
    const std::vector<uint8_t>& getCurrentData() const { return m_data; }
    int32_t getCurrentStatus() const { return m_status; }
    bool transferring() const;
    // Told (on the main thread) when a transfer fails.
    void setFailureHandler(std::function<void()> failed) { m_failed = std::move(failed); }

    // The version file of an edition on the server; empty for an edition without one.
    static std::string VersionFilePath(int32_t editionCode);
    // The escaped address of the version file through the download script.
    static std::string VersionFileAddress(const std::string& server, const std::string& pin, int32_t editionCode);
    // The escaped address of a server script asked for a path.
    static std::string ScriptAddress(const std::string& server, const std::string& script, const std::string& pin,
                                     const std::string& path);
    // The server setting when it is an https address, without a trailing "/"; else empty.
    static std::string ConfiguredServer();
    static std::string ConfiguredPin();

private:
    void received(const Platform::HttpResponse& response);
    bool Fetch(const std::string& script, const std::string& path, bool fileData, size_t limit);

    std::unique_ptr<Platform::HttpTransport> m_transport;
    std::vector<uint8_t> m_data;
    int32_t m_status = 0;
    bool m_fetching_file_data = false;
    uint32_t m_finished_event = 0;
    uint32_t m_error_event = 0;
    uint32_t m_directory_event = 0;
    std::function<void()> m_failed;
};
