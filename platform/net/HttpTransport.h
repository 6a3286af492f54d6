#pragma once
// HTTP GET over https (or plain http to this machine's loopback, a server
// the user runs beside the program) for the program's small server requests. One transport
// runs one transfer at a time; its completion runs on the main thread, once,
// and never after the transfer was cancelled or the transport went.
//
// The program's transport is its own HTTP/1.1 client over Qt Network's
// sockets: certificates verified by the system's checks, redirects of a
// download followed only to the same scheme, host and port, nothing cached,
// a transfer that stalls for the time-out fails, and so does one still
// under way at its deadline, however steadily the server trickles. An
// answer is a reply that came whole: the server's own status, 2xx or an
// error page; a body cut off or that cannot be decoded fails the transfer,
// whatever status came before it, and so does a head (status line and
// fields) over 64 KB, checked as its bytes come. Tests install a maker of
// their own (ScopedHttpTransportMaker) to script the replies.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Platform {

struct HttpRequest {
    std::string url;
    // A transfer with no progress for this long fails.
    int timeoutMs = 60000;
    // A transfer not over this long after it started fails; 0 for none.
    int deadlineMs = 0;
    // A body longer than this aborts the transfer, which then fails, as soon
    // as its announced length or the bytes come show it: the transfer never
    // holds more than this and one read buffer. 0 for no limit.
    size_t maxBytes = 0;
};

struct HttpResponse {
    // The server answered: its status and body follow. False for a transfer
    // that failed (no network, a refused certificate or redirect, a time-out
    // or the deadline, a head over its bound or not HTTP, a body over the
    // limit, cut off or not decodable, or one whose length cannot be read:
    // negative, no number, two that differ, a chunk size that is no count).
    bool answered = false;
    int status = 0;
    std::vector<uint8_t> body;
    // Why the transfer failed, in words; empty for an answer.
    std::string error;
};

// One file sent as a multipart/form-data POST: one field holding the bytes
// under a file name. The body's boundary is drawn at random, so no file can
// hold it by chance.
struct HttpFileUpload {
    std::string url;
    std::string fieldName;
    // UTF-8; the caller keeps '"', '\\' and control characters out of it.
    std::string fileName;
    std::vector<uint8_t> data;
    int timeoutMs = 60000;
    int deadlineMs = 0;
    // A reply longer than this aborts the transfer, which then fails; 0 for no limit.
    size_t maxBytes = 0;
};

// Fields sent as an application/x-www-form-urlencoded POST body (never in
// the address, so no log of addresses holds them).
struct HttpFormPost {
    std::string url;
    std::vector<std::pair<std::string, std::string>> fields; // UTF-8 names and values
    int timeoutMs = 60000;
    int deadlineMs = 0;
    // A reply longer than this aborts the transfer, which then fails; 0 for no limit.
    size_t maxBytes = 0;
};

class HttpTransport {
public:
    using Completion = std::function<void(const HttpResponse&)>;

    virtual ~HttpTransport() = default;
    // Starts the transfer; false (and no completion) when the address is
    // neither https nor http to this machine (IsUploadAddress), or a
    // transfer is under way.
    virtual bool Get(const HttpRequest& request, Completion done) = 0;
    // Starts the upload; false (and no completion) when the address is
    // neither https nor http to this machine (IsUploadAddress), or a
    // transfer is under way. A transport that cannot send uploads refuses all.
    virtual bool PostFile(const HttpFileUpload& /*upload*/, Completion /*done*/) { return false; }
    // Starts the form POST under the same address rule as uploads; a
    // transport that cannot send forms refuses all.
    virtual bool PostForm(const HttpFormPost& /*post*/, Completion /*done*/) { return false; }
    // Stops a transfer under way; its completion never runs.
    virtual void Cancel() = 0;
    virtual bool Busy() const = 0;
};

// Whether the address is an absolute https address with a host.
bool IsHttpsAddress(const std::string& url);
// An https address, or an http one whose host is this machine's loopback
// (a server the user runs beside the program); anything else travels in
// the clear and is refused. Downloads and uploads alike.
bool IsUploadAddress(const std::string& url);
// The text with percent escapes for every byte outside the characters an
// address may hold as they are (its reserved characters stay).
std::string AddPercentEscapes(const std::string& utf8);

// Options of the program's transport. Certificates (PEM) added here are
// trusted besides the system's: a test's own server.
struct HttpTransportOptions {
    std::vector<std::string> extraCaCertificatesPem;
};
// The program's transport over Qt's sockets; it needs the Qt application's event loop.
std::unique_ptr<HttpTransport> MakeQtHttpTransport(const HttpTransportOptions& options = {});

// The transport the program's requests use: the installed maker's, else Qt's.
using HttpTransportMaker = std::function<std::unique_ptr<HttpTransport>()>;
std::unique_ptr<HttpTransport> MakeHttpTransport();

// Installs a maker for the lifetime of the guard (tests).
class ScopedHttpTransportMaker {
public:
    explicit ScopedHttpTransportMaker(HttpTransportMaker maker);
    ~ScopedHttpTransportMaker();
    ScopedHttpTransportMaker(const ScopedHttpTransportMaker&) = delete;
    ScopedHttpTransportMaker& operator=(const ScopedHttpTransportMaker&) = delete;

private:
    HttpTransportMaker m_previous;
};

} // namespace Platform
