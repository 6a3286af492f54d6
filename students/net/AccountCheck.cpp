/*
 * Asks the class service by form POST whether an account and password are accepted, and turns the
 * reply into one of three outcomes. The input is checked before anything is sent, and the reply is
 * judged inside the transport's callback. While one request runs another is refused, not queued;
 * the transport is made on first need and then reused.
 */
#include "students/net/AccountCheck.h"

#include "platform/net/HttpTransport.h"
#include "platform/settings/UserDefaults.h"
#include "platform/strings/Utf8.h"
#include "students/ClassAccount.h"
#include "students/net/Downloader.h"
#include "students/net/Uploader.h"

AccountCheck::AccountCheck() = default;
AccountCheck::~AccountCheck() = default;

bool AccountCheck::busy() const { return m_transport && m_transport->Busy(); }

AccountCheck::Outcome AccountCheck::Judge(const Platform::HttpResponse& response)
{
    if (!response.answered)
        return Outcome::kNoConnection;
    // Integer division groups the statuses: 204 gives 2, 302 gives 3. The size test must precede
    // the indexing, so an empty body is refused, not read.
    const bool ok = response.status / 100 == 2 && response.body.size() >= 2 && response.body[0] == 'O' &&
                    response.body[1] == 'K';
    return ok ? Outcome::kAccepted : Outcome::kRefused;
}

std::string AccountCheck::ScriptAddress(const char* setting, const char* fallback)
{
    const std::string server = Uploader::ConfiguredServer();
    if (server.empty())
        return {};
    std::string script = Platform::UserDefaultsText(setting);
    // The server has no trailing "/", so a path without a leading one would run into the host
    // name; such a setting gives way to the fallback.
    if (script.empty() || script.front() != '/')
        script = fallback;
    return Platform::AddPercentEscapes(server + script);
}

bool AccountCheck::check(const std::wstring& account, const std::wstring& password, Done done)
{
    return Post(kCheckScriptSetting, kDefaultCheckScript,
                {{"ACCOUNT", Platform::Utf8FromWide(ClassAccount::Normalized(account))},
                 {"PASSWORD", Platform::Utf8FromWide(password)}},
                std::move(done));
}

bool AccountCheck::Post(const char* setting, const char* fallback,
                        std::vector<std::pair<std::string, std::string>> fields, Done done)
{
    // Fields are checked by position: the account must be first, already normalized, and the
    // password second.
    if (busy() || !ClassAccount::IsValidName(Platform::WideFromUtf8(fields[0].second)) || fields[1].second.empty())
        return false;
    Platform::HttpFormPost post;
    post.url = ScriptAddress(setting, fallback);
    if (post.url.empty())
        return false;
    post.fields = std::move(fields);
    post.timeoutMs = kTimeoutMs;
    post.deadlineMs = Downloader::Deadline(Downloader::kShortDeadlineMs);
    post.maxBytes = kReplyLimit;
    if (!m_transport)
        m_transport = Platform::MakeHttpTransport();
    if (!m_transport)
        return false;
    return m_transport->PostForm(post, [done = std::move(done)](const Platform::HttpResponse& response) {
        if (done)
            done(Judge(response));
    });
}
