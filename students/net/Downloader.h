#pragma once
// The downloader of the cloud class service: GET requests to the maker's web
// server's download and listing scripts (a file's bytes, a folder's listing,
// this edition's version file) and one form POST (the removal of a student's
// file from a class account, its account password in the body, never in
// the address). A reply that has come raises the event set
// for its kind, else the default event (58 for a file, 57 for a listing)
// and then hands the data to the caller. A failure (no answer, a status
// outside 2xx, a reply over the bound, cut off or not decodable, the
// time-out of a stalled transfer, the deadline) raises the error event
// when one is set, else tells the caller, else the failure handler; once per
// request. A request that cannot start (no server set) reports nothing:
// its asker is told by the false answer. Nothing it receives is run or stored.
//
// One request at a time: a new one stops the one under way, whose data,
// events and error are dropped. The update check keeps its own rule: a
// check while one runs starts nothing.
//
// Every request of the class service ends by its deadline, however a server
// trickles: 60 s for a listing, the version file, an account check or a
// removal, 10 minutes for a file or an upload. The setting
// "RequestDeadlineSeconds", when set, shortens them all to at most that.
//
// The server is a setting ("UpdateServer", an https address such as
// "https://example.org", or http to this machine's loopback, a server the
// user runs beside the program); without one no request starts. The
// download script's PIN is a setting too ("DownloadScriptPIN"), "284615"
// unless set.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Platform {
class HttpTransport;
struct HttpResponse;
}

// What a downloader tells the object that asked: the browser hears of a
// failure by tellConnectionError, the registry by tellDownloadError. The
// downloader holds it weakly: a caller that went is told nothing.
class DownloaderCaller {
public:
    virtual ~DownloaderCaller() = default;
    virtual void setReceivedFileData(const std::vector<uint8_t>& /*data*/) {}
    virtual void setReceivedDirectoryData(const std::vector<uint8_t>& /*data*/) {}
    virtual void tellConnectionError() {}
    virtual void tellDownloadError(const std::string& /*error*/) {}
};

class Downloader {
public:
    static constexpr const char* kServerSetting = "UpdateServer";
    static constexpr const char* kPinSetting = "DownloadScriptPIN";
    static constexpr const char* kDefaultPin = "284615";
    static constexpr const char* kScriptPath = "/cgi-bin/qzdown.cgi";
    static constexpr const char* kListScriptPath = "/cgi-bin/qzlist.cgi";
    // A version reply is a number: a longer body aborts the transfer.
    static constexpr size_t kVersionReplyLimit = 64;
    // A listing is a line of names; a file is at most what the file handler reads.
    static constexpr size_t kListingLimit = 1u << 20;
    static constexpr size_t kFileLimit = 64u << 20;
    static constexpr int kTimeoutMs = 60000;
    // The whole time a request may take.
    static constexpr int kShortDeadlineMs = 60000;
    static constexpr int kFileDeadlineMs = 600000;
    static constexpr const char* kDeadlineSetting = "RequestDeadlineSeconds";
    static constexpr const char* kRemovalScriptSetting = "StudentRemovalScript";
    static constexpr const char* kDefaultRemovalScript = "/cgi-bin/qzremove.cgi";
    // The removal script answers a word.
    static constexpr size_t kRemovalReplyLimit = 4096;

    // No data, no transfer, no caller, no events set.
    Downloader();
    // A transfer under way stops; its reply never arrives.
    ~Downloader();
    Downloader(const Downloader&) = delete;
    Downloader& operator=(const Downloader&) = delete;

    // Starts the request for this edition's version file and sets the
    // file-data event to 59, which stays for later file requests; false
    // when none started (a check under way, no server set).
    bool checkForUpdate();
    // A file of the server (the download script) or a folder's listing (the
    // listing script, names separated by tabs). A request under way stops.
    // False when none started (no server set, no transport); nothing is
    // then reported, the asker tells its user.
    bool getOnlineFileData(const std::string& path);
    bool getHTTPDirectoryList(const std::string& path);

    // The caller told of results; setting one clears the other.
    void setBrowserCaller(std::weak_ptr<DownloaderCaller> caller);
    void setRegistryCaller(std::weak_ptr<DownloaderCaller> caller);
    // Asks the class service to remove a student's file from the account:
    // a form POST of account, account password and file name to the removal
    // script (a setting), a file request whose reply ("OK", or "ERROR ...")
    // raises the file-data event, set here to 115. A request under way
    // stops. False (nothing sent or told) for an account or file name that
    // is no class account's student file, an empty password or no server.
    bool deleteOrvellesStudent(const std::wstring& account, const std::string& fileName,
                               const std::wstring& password);

    // Event ids; 0 for the default behaviour. They stay until changed.
    void setMessageForDirectoryReceived(uint32_t event) { m_message_for_directory_received = event; }
    void setMessageForFileDataReceived(uint32_t event) { m_message_for_file_data_received = event; }
    void setMessageForErrorEncountered(uint32_t event) { m_message_for_error_encountered = event; }
    // Told (on the main thread) of a failure when no error event and no caller is set.
    void setFailureHandler(std::function<void()> failed) { m_failed = std::move(failed); }

    // The body and status of the last reply; empty and 0 after a failure.
    const std::vector<uint8_t>& getCurrentData() const { return m_current_data; }
    int32_t getCurrentStatus() const { return m_status; }
    bool transferring() const;

    // The version file of an edition on the server; empty for an edition without one.
    static std::string VersionFilePath(int32_t editionCode);
    // The address of the version file through the download script.
    static std::string VersionFileAddress(const std::string& server, const std::string& pin, int32_t editionCode);
    // The address of a server script asked for a path: each query value
    // escaped alone, so no character of a path adds or cuts a field.
    static std::string ScriptAddress(const std::string& server, const std::string& script, const std::string& pin,
                                     const std::string& path);
    // A query value with every byte but letters, digits, "-._~" and "/" escaped.
    static std::string EscapeQueryValue(const std::string& utf8);
    // The server setting when it is https, or http to a loopback host,
    // without a trailing "/"; else empty.
    static std::string ConfiguredServer();
    static std::string ConfiguredPin();
    // The deadline, shortened by the setting when it holds a number of seconds.
    static int Deadline(int deadlineMs);

private:
    void received(const Platform::HttpResponse& response);
    void failed(const std::string& error);
    bool Fetch(const std::string& script, const std::string& path, bool fileData, size_t limit, int deadlineMs);
    // Stops the request under way; with `start`, the transport for the next
    // (null when none can be made).
    Platform::HttpTransport* Begin(bool start);

    std::unique_ptr<Platform::HttpTransport> m_transport;
    std::vector<uint8_t> m_current_data;
    int32_t m_status = 0;
    bool m_getting_file_data = false;
    bool m_notified_error = false;
    std::weak_ptr<DownloaderCaller> m_browser_view;
    std::weak_ptr<DownloaderCaller> m_registry;
    uint32_t m_message_for_directory_received = 0;
    uint32_t m_message_for_file_data_received = 0;
    uint32_t m_message_for_error_encountered = 0;
    std::function<void()> m_failed;
};
