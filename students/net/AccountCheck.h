#pragma once
// The class service's account password, checked by the server: the typed
// password goes with the account in the body of a form POST to the account
// check script, which answers "OK" or "ERROR …". The program never fetches
// or keeps an account's password; nothing of the typed text is kept after
// the answer. Removing a student's file from the account is the
// downloader's (Downloader::deleteOrvellesStudent), a form POST of its own.
//
// The server is the class service's (Uploader::ConfiguredServer: https, or
// http to this machine alone); the scripts' paths are settings.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Platform {
class HttpTransport;
struct HttpResponse;
}

class AccountCheck {
public:
    static constexpr const char* kCheckScriptSetting = "AccountCheckScript";
    static constexpr const char* kDefaultCheckScript = "/cgi-bin/qzcheck.cgi";
    static constexpr int kTimeoutMs = 30000;
    static constexpr size_t kReplyLimit = 4096;

    enum class Outcome { kAccepted, kRefused, kNoConnection };
    using Done = std::function<void(Outcome)>;

    AccountCheck();
    // A request under way stops; its answer never arrives.
    ~AccountCheck();
    AccountCheck(const AccountCheck&) = delete;
    AccountCheck& operator=(const AccountCheck&) = delete;

    // False (nothing sent, nothing told) for an invalid account, an empty
    // password, no usable server or a request under way.
    bool check(const std::wstring& account, const std::wstring& password, Done done);
    bool busy() const;

    // A 2xx reply beginning "OK" is accepted; any other answer is refused.
    static Outcome Judge(const Platform::HttpResponse& response);
    // The script's address on the configured server; empty without one.
    static std::string ScriptAddress(const char* setting, const char* fallback);

private:
    bool Post(const char* setting, const char* fallback, std::vector<std::pair<std::string, std::string>> fields,
              Done done);

    std::unique_ptr<Platform::HttpTransport> m_transport;
};
