#pragma once
// Sends one file to the class service's upload script as a multipart POST:
// here the class-service copy of a student file (upload type 6; the other
// types have no sender). The whole reply is judged when it has come: a 2xx
// status without "ERROR" is accepted; "ERROR 5004" tells the user that the
// account is unknown; any other reply, a failed or timed-out transfer, says
// "Unable to connect" in the right panel and marks the report changed again,
// so its next save sends it again.
//
// The uploader holds the file, not the report: a report deleted during an
// upload lets it finish (the uploader keeps itself until then) and is told
// nothing. A new upload aborts the one under way.
//
// The server is the maker's web server of the settings
// (Downloader::kServerSetting): https, or http to this machine alone. The
// upload script's PIN is a setting ("UploadScriptPIN").

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Platform {
class HttpTransport;
struct HttpResponse;
}
class StudentReport;

class Uploader : public std::enable_shared_from_this<Uploader> {
public:
    static constexpr int32_t kStudentFileUpload = 6;
    static constexpr const char* kPinSetting = "UploadScriptPIN";
    static constexpr const char* kDefaultPin = "284615";
    static constexpr const char* kScriptPath = "/cgi-bin/qzup1.cgi";
    static constexpr const char* kFieldName = "UPLOADED";
    static constexpr int kTimeoutMs = 60000;
    static constexpr size_t kReplyLimit = 4096;
    static constexpr const wchar_t* kUnableToConnect = L"Unable to connect";
    static constexpr const wchar_t* kUnknownAccount =
        L" is not a valid account name. You don't need an account unless you're in a class using Orvelles.";

    Uploader();
    ~Uploader();
    Uploader(const Uploader&) = delete;
    Uploader& operator=(const Uploader&) = delete;

    void setUploadType(int32_t type) { m_uploadType = type; }
    void setStudentReportCaller(StudentReport* report) { m_studentReportCaller = report; }
    // Starts sending the data under the server path; false (nothing sent)
    // for a path that is not "vornel3/orvelles/<account>/<name>.stu" of safe
    // components, an upload type without a sender or no usable server.
    bool uploadData(const std::vector<uint8_t>& data, const std::string& filePath);
    bool uploadInProgress() const { return m_uploadInProgress; }
    bool uploadDidSucceed() const { return m_uploadDidSucceed; }

    // One path component: not empty, no "/", '"', "\\", NUL or control
    // character, no leading ".".
    static bool IsSafePathComponent(const std::string& utf8);
    // The upload script's address on a server, the PIN escaped as a query value.
    static std::string UploadAddress(const std::string& server, const std::string& pin);
    // The server setting when uploads may go there, without a trailing "/"; else empty.
    static std::string ConfiguredServer();
    static std::string ConfiguredPin();

private:
    void received(const Platform::HttpResponse& response);
    void failed(const std::wstring& message);

    std::unique_ptr<Platform::HttpTransport> m_transport;
    std::string m_filePath;
    bool m_uploadDidSucceed = false;
    bool m_uploadInProgress = false;
    StudentReport* m_studentReportCaller = nullptr;
    int32_t m_uploadType = 0;
    // Keeps the uploader while a transfer runs, whoever let go of it.
    std::shared_ptr<Uploader> m_self;
};
