// The program's transport against a plain-HTTP server on 127.0.0.1 that
// plays the hostile part: a reply of the server's own status is an answer
// with its body, whatever the status; a body that cannot be decoded or is
// cut off fails, whatever status came before it; and a server that
// trickles a byte at a time, never stalling, fails the transfer at its
// deadline. A server that sends far more than the size limit fails the
// transfer without the process ever holding much more than the limit, and
// one whose head never ends fails it at 64 KiB, holding next to nothing.
// Chunk sizes and lengths that are no count fail with their reason; a
// download is not sent on to another address, nor a POST anywhere.

#include "platform/net/HttpTransport.h"

#include "tests/support/PeakMemory.h"
#include "tests/support/ui/LoopbackHttpServer.h"

#include <QTest>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

using TestSupport::LoopbackHttpServer;
using TestSupport::MemoryField;
using TestSupport::ResetPeakMemory;

namespace {

// Runs one GET and waits, at most 20 seconds, for its completion.
std::optional<Platform::HttpResponse> Get(const std::string& address, int deadlineMs = 0, size_t maxBytes = 0,
                                          const Platform::HttpTransportOptions& options = {})
{
    std::unique_ptr<Platform::HttpTransport> transport = Platform::MakeQtHttpTransport(options);
    std::optional<Platform::HttpResponse> got;
    Platform::HttpRequest request;
    request.url = address + "/file";
    request.deadlineMs = deadlineMs;
    request.maxBytes = maxBytes;
    EXPECT_TRUE(transport->Get(request, [&got](const Platform::HttpResponse& response) { got = response; }));
    EXPECT_TRUE(QTest::qWaitFor([&got] { return got.has_value(); }, 20000));
    return got;
}

std::optional<Platform::HttpResponse> Get(LoopbackHttpServer& server, int deadlineMs = 0)
{
    return Get(server.address(), deadlineMs);
}

// A socket listening on 127.0.0.1 at a port the system chose and the
// thread that serves it, as a real server's own. The serving class starts
// the thread and, in its destructor, stops it before its own fields go.
class LoopbackServerThread {
public:
    ~LoopbackServerThread()
    {
        stop();
        if (m_listener >= 0)
            close(m_listener);
    }
    std::string address() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    bool listening() const { return m_port != 0; }

protected:
    LoopbackServerThread() = default;
    LoopbackServerThread(const LoopbackServerThread&) = delete;
    LoopbackServerThread& operator=(const LoopbackServerThread&) = delete;
    template <typename Serve>
    void start(Serve serve)
    {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            listen(m_listener, 1) != 0 || getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread(std::move(serve));
    }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // Waits for the socket to be ready for `events`: false once stopped or out of time.
    bool ready(int fd, short events) const
    {
        while (!m_stop && std::chrono::steady_clock::now() < m_end) {
            pollfd entry{fd, events, 0};
            const int n = poll(&entry, 1, 50);
            // An error or a hang-up shows in the next recv or send.
            if (n != 0)
                return n > 0;
        }
        return false;
    }

    // The first client, its request read to the end of its head; -1 when
    // none came within the seconds.
    int acceptRequest(int seconds)
    {
        m_end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        if (!ready(m_listener, POLLIN))
            return -1;
        const int client = accept(m_listener, nullptr, nullptr);
        if (client < 0)
            return -1;
        QByteArray request;
        char buffer[4096];
        while (!request.contains("\r\n\r\n") && ready(client, POLLIN)) {
            const ssize_t n = recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            request.append(buffer, n);
        }
        return client;
    }

private:
    int m_listener = -1;
    std::atomic<bool> m_stop{false};
    std::chrono::steady_clock::time_point m_end;
    int m_port = 0;
    std::thread m_thread;
};

// A server on 127.0.0.1, on a thread of its own as a real one is, that
// answers one request with a head and then a body of 64 KiB pieces as fast
// as the client takes them, until the client goes, 4 GiB are sent or 30
// seconds have passed.
class FloodingServer : public LoopbackServerThread {
public:
    FloodingServer(QByteArray head, bool chunked) : FloodingServer(head + "\r\n", BodyPiece(chunked)) {}
    // The bytes as they stand, then the piece again and again.
    FloodingServer(QByteArray opening, QByteArray piece) : m_opening(std::move(opening)), m_piece(std::move(piece))
    {
        start([this] { serve(); });
    }
    ~FloodingServer() { stop(); }

private:
    static QByteArray BodyPiece(bool chunked)
    {
        QByteArray piece(64 * 1024, 'a');
        if (chunked)
            piece = QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
        return piece;
    }

    void serve()
    {
        const int client = acceptRequest(30);
        if (client < 0)
            return;
        bool open = send(client, m_opening.constData(), static_cast<size_t>(m_opening.size()), MSG_NOSIGNAL) ==
                    m_opening.size();
        for (long long sent = 0; open && sent < (4LL << 30);) {
            if (!ready(client, POLLOUT))
                break;
            const ssize_t n = send(client, m_piece.constData(), static_cast<size_t>(m_piece.size()), MSG_NOSIGNAL);
            open = n > 0;
            sent += n;
        }
        close(client);
    }

    QByteArray m_opening;
    QByteArray m_piece;
};

// A server on 127.0.0.1 that answers one request with the given bytes as
// they stand and then closes the connection.
class RawReplyServer : public LoopbackServerThread {
public:
    explicit RawReplyServer(QByteArray reply) : m_reply(std::move(reply)) { start([this] { serve(); }); }
    ~RawReplyServer() { stop(); }

private:
    void serve()
    {
        const int client = acceptRequest(20);
        if (client < 0)
            return;
        send(client, m_reply.constData(), static_cast<size_t>(m_reply.size()), MSG_NOSIGNAL);
        shutdown(client, SHUT_WR);
        // The client closes first; its end shows as a read of nothing.
        char buffer[4096];
        while (ready(client, POLLIN) && recv(client, buffer, sizeof buffer, 0) > 0) {
        }
        close(client);
    }

    QByteArray m_reply;
};

} // namespace

TEST(QtHttpTransportServer, EveryStatusOfTheServerIsAnAnswerWithItsBody)
{
    for (const int status : {200, 204, 400, 401, 403, 404, 405, 409, 410, 418, 422, 429, 500, 501, 502, 503, 504}) {
        SCOPED_TRACE(status);
        const QByteArray body = status == 204 ? QByteArray() : "page " + QByteArray::number(status);
        LoopbackHttpServer server([&](const QByteArray&) { return LoopbackHttpServer::Reply{status, body}; });
        const std::optional<Platform::HttpResponse> response = Get(server);
        ASSERT_TRUE(response.has_value());
        EXPECT_TRUE(response->answered);
        EXPECT_EQ(response->status, status);
        EXPECT_EQ(std::string(response->body.begin(), response->body.end()), body.toStdString());
    }
}

TEST(QtHttpTransportServer, ABodyCutOffOrUndecodableFailsWhateverItsStatus)
{
    // Bytes that claim to be gzip and are not: Qt cannot decompress them.
    const QByteArray notGzip(4000, 'x');
    const struct {
        const char* name;
        LoopbackHttpServer::Reply reply;
    } cases[] = {
        {"200, undecodable", {200, notGzip, "application/octet-stream", false, "Content-Encoding: gzip\r\n"}},
        {"404, undecodable", {404, notGzip, "text/html", false, "Content-Encoding: gzip\r\n"}},
        {"200, cut off", {200, QByteArray(100, 'a'), "application/octet-stream", false, {}, 5000}},
        {"500, cut off", {500, QByteArray(100, 'a'), "text/html", false, {}, 5000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer server([&c](const QByteArray&) { return c.reply; });
        const std::optional<Platform::HttpResponse> response = Get(server);
        ASSERT_TRUE(response.has_value());
        EXPECT_FALSE(response->answered);
        EXPECT_EQ(response->status, 0);
        EXPECT_TRUE(response->body.empty());
    }
}

TEST(QtHttpTransportServer, AServerThatTricklesFailsAtTheDeadline)
{
    // A byte every 100 ms of 300: never stalled, thirty seconds in all.
    LoopbackHttpServer server([](const QByteArray&) {
        LoopbackHttpServer::Reply reply{200, QByteArray(300, 'a')};
        reply.trickleMs = 100;
        return reply;
    });
    const std::optional<Platform::HttpResponse> response = Get(server, 1500);
    ASSERT_TRUE(response.has_value()) << "over well before the body";
    EXPECT_FALSE(response->answered);
    EXPECT_TRUE(response->body.empty());

    // Within its deadline the same server is an answer.
    LoopbackHttpServer quick([](const QByteArray&) {
        LoopbackHttpServer::Reply reply{200, QByteArray(5, 'a')};
        reply.trickleMs = 20;
        return reply;
    });
    const std::optional<Platform::HttpResponse> answered = Get(quick, 10000);
    ASSERT_TRUE(answered.has_value());
    EXPECT_TRUE(answered->answered);
    EXPECT_EQ(answered->body.size(), 5u);
}

TEST(QtHttpTransportServer, AFloodingServerFailsTheTransferWithinTheSizeLimitsMemory)
{
    if (!ResetPeakMemory())
        GTEST_SKIP() << "this system does not report the peak of its memory afresh";
    // The downloader's limit for a file. Besides the body kept, Qt holds one
    // read buffer, and the allocator and the server's thread a little.
    constexpr size_t kLimit = size_t{64} << 20;
    constexpr long long kSlack = 8 << 20;
    const struct {
        const char* name;
        QByteArray head;
        bool chunked;
        long long mostHeld; // more of the process's memory at any time
    } cases[] = {
        // Refused at its head: the body is never taken in.
        {"1 GiB announced", "HTTP/1.1 200 OK\r\nContent-Length: 1073741824\r\n", false, kSlack},
        // Counted as it comes: never more than the limit is kept.
        {"endless chunks", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n", true,
         static_cast<long long>(kLimit) + kSlack},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FloodingServer server(c.head, c.chunked);
        ASSERT_TRUE(server.listening());
        const long long before = MemoryField("VmRSS:");
        ASSERT_TRUE(ResetPeakMemory());
        const std::optional<Platform::HttpResponse> response = Get(server.address(), 0, kLimit);
        const long long held = MemoryField("VmHWM:") - before;
        ASSERT_TRUE(response.has_value());
        EXPECT_FALSE(response->answered);
        EXPECT_TRUE(response->body.empty());
        EXPECT_EQ(response->error, "The reply is longer than the limit of 67108864 bytes.");
        EXPECT_LE(held, c.mostHeld) << "MiB held: " << held / (1 << 20);
    }
}

TEST(QtHttpTransportServer, ABodyUpToTheSizeLimitIsAnAnswerOneByteMoreFails)
{
    constexpr size_t kLimit = 300 * 1024;
    const struct {
        const char* name;
        qsizetype bodyBytes;
        qsizetype announced; // -1: the body's length
        bool answered;
    } cases[] = {
        {"at the limit", kLimit, -1, true},
        {"a byte over", kLimit + 1, -1, false},
        {"announced over, a short body", 10, kLimit + 1, false},
        {"empty", 0, -1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray body(c.bodyBytes, 'b');
        LoopbackHttpServer server([&](const QByteArray&) {
            LoopbackHttpServer::Reply reply{200, body};
            reply.announcedLength = c.announced;
            return reply;
        });
        const std::optional<Platform::HttpResponse> response = Get(server.address(), 0, kLimit);
        ASSERT_TRUE(response.has_value());
        EXPECT_EQ(response->answered, c.answered);
        EXPECT_EQ(response->body.size(), c.answered ? static_cast<size_t>(c.bodyBytes) : 0u);
        EXPECT_EQ(response->error, c.answered ? "" : "The reply is longer than the limit of 307200 bytes.");
    }
}

TEST(QtHttpTransportServer, ARedirectIsFollowedAndItsTargetCountedAgainstTheLimit)
{
    constexpr size_t kLimit = 1000;
    for (const qsizetype length : {qsizetype{kLimit}, qsizetype{kLimit + 1}}) {
        SCOPED_TRACE(length);
        LoopbackHttpServer server([length](const QByteArray& target) {
            if (target == "/file")
                return LoopbackHttpServer::Reply{302, "moved", "text/plain", false, "Location: /there\r\n"};
            return LoopbackHttpServer::Reply{200, QByteArray(length, 'c')};
        });
        const std::optional<Platform::HttpResponse> response = Get(server.address(), 0, kLimit);
        ASSERT_TRUE(response.has_value());
        EXPECT_EQ(server.targets, (std::vector<std::string>{"/file", "/there"}));
        EXPECT_EQ(response->answered, length <= qsizetype{kLimit});
        EXPECT_EQ(response->body.size(), response->answered ? static_cast<size_t>(length) : 0u);
        EXPECT_EQ(response->error, response->answered ? "" : "The reply is longer than the limit of 1000 bytes.");
    }
}

TEST(QtHttpTransportServer, LengthsThatCannotBeReadFailTheTransfer)
{
    const struct {
        const char* name;
        QByteArray reply;
        bool answered;
        const char* body;
    } cases[] = {
        {"a length of -1", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\nsome body", false, ""},
        {"two lengths that differ", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nContent-Length: 9\r\n\r\nsome body",
         false, ""},
        {"a length that is no number", "HTTP/1.1 200 OK\r\nContent-Length: 4x\r\n\r\nsome", false, ""},
        // What stays an answer.
        {"the same length twice", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nContent-Length: 4\r\n\r\nsome", true,
         "some"},
        {"a plain length", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nsome", true, "some"},
        {"chunks", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nsome\r\n0\r\n\r\n", true, "some"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawReplyServer server(c.reply);
        const std::optional<Platform::HttpResponse> response = Get(server.address());
        ASSERT_TRUE(response.has_value());
        EXPECT_EQ(response->answered, c.answered) << "status " << response->status << ", " << response->body.size()
                                                  << " bytes, " << response->error;
        EXPECT_EQ(std::string(response->body.begin(), response->body.end()), c.body);
        EXPECT_EQ(response->error, c.answered ? "" : "The reply's length cannot be read.");
    }
}

TEST(QtHttpTransportServer, AHeadWithoutEndFailsAtItsBoundInLittleMemory)
{
    if (!ResetPeakMemory())
        GTEST_SKIP() << "this system does not report the peak of its memory afresh";
    // The socket's read buffer and the head read so far, and the
    // allocator's own, are all the transfer may hold.
    constexpr long long kSlack = 4 << 20;
    // The first transfer of the process loads the socket and TLS libraries:
    // done before the peaks are taken.
    LoopbackHttpServer first([](const QByteArray&) { return LoopbackHttpServer::Reply{200, "first"}; });
    ASSERT_TRUE(Get(first).has_value());
    QByteArray lines;
    while (lines.size() < 64 * 1024)
        lines += "X-Filler: " + QByteArray(90, 'f') + "\r\n";
    QByteArray interims;
    while (interims.size() < 64 * 1024)
        interims += "HTTP/1.1 100 Continue\r\n\r\n";
    const struct {
        const char* name;
        QByteArray opening;
        QByteArray piece; // sent again and again, as fast as the client takes it
    } cases[] = {
        {"header lines without end", "HTTP/1.1 200 OK\r\n", lines},
        {"one line without end", "HTTP/1.1 200 OK\r\nX-Filler: ", QByteArray(64 * 1024, 'f')},
        {"interim heads without end", {}, interims},
        {"trailers without end", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nx\r\n0\r\n", lines},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FloodingServer server(c.opening, c.piece);
        ASSERT_TRUE(server.listening());
        const long long before = MemoryField("VmRSS:");
        ASSERT_TRUE(ResetPeakMemory());
        // No deadline and the usual minute's time-out: the bound alone ends
        // it, within the 20 seconds Get waits.
        const std::optional<Platform::HttpResponse> response = Get(server.address(), 0, size_t{64} << 20);
        const long long held = MemoryField("VmHWM:") - before;
        ASSERT_TRUE(response.has_value());
        EXPECT_FALSE(response->answered);
        EXPECT_EQ(response->status, 0);
        EXPECT_TRUE(response->body.empty());
        EXPECT_EQ(response->error, "The reply's head is longer than the limit of 65536 bytes.");
        EXPECT_LE(held, kSlack) << "MiB held: " << held / (1 << 20);
    }
}

TEST(QtHttpTransportServer, RepliesThatCannotBeReadFailWithTheirReason)
{
    const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // A head of exactly 64 KiB with its empty line, and one a byte longer.
    const QByteArray start = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nX-Filler: ";
    const QByteArray atBound = start + QByteArray(64 * 1024 - start.size() - 4, 'f') + "\r\n\r\nsome";
    const QByteArray overBound = start + QByteArray(64 * 1024 - start.size() - 3, 'f') + "\r\n\r\nsome";
    const struct {
        const char* name;
        QByteArray reply;
        const char* error; // empty: an answer with the body "some"
    } cases[] = {
        {"a chunk size past 64 bits", chunked + "ffffffffffffffffffff\r\nsome\r\n0\r\n\r\n",
         "The reply's chunks cannot be read."},
        {"a chunk size that is no number", chunked + "zz\r\nsome\r\n0\r\n\r\n", "The reply's chunks cannot be read."},
        {"a negative chunk size", chunked + "-4\r\nsome\r\n0\r\n\r\n", "The reply's chunks cannot be read."},
        {"a chunk that overruns its size", chunked + "2\r\nsome\r\n0\r\n\r\n", "The reply's chunks cannot be read."},
        {"chunks with extensions and trailers", chunked + "2;a=b\r\nso\r\n2\r\nme\r\n0\r\nX-Sum: 4\r\n\r\n", ""},
        {"chunks cut off", chunked + "4\r\nsome\r\n", "The reply was cut off before its end."},
        {"a head of 64 KiB", atBound, ""},
        {"a head a byte longer", overBound, "The reply's head is longer than the limit of 65536 bytes."},
        {"a compressed body", "HTTP/1.1 200 OK\r\nContent-Encoding: br\r\nContent-Length: 4\r\n\r\nsome",
         "The reply's encoding cannot be read."},
        {"a length beside chunks", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nTransfer-Encoding: chunked\r\n\r\nsome",
         "The reply's length cannot be read."},
        {"no HTTP", "ICY 200 OK\r\n\r\nsome", "The reply's head cannot be read."},
        {"read to the close", "HTTP/1.0 200 OK\r\n\r\nsome", ""},
        {"nothing", "", "The server closed the connection without a reply."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawReplyServer server(c.reply);
        const std::optional<Platform::HttpResponse> response = Get(server.address());
        ASSERT_TRUE(response.has_value());
        const bool answer = std::string(c.error).empty();
        EXPECT_EQ(response->answered, answer) << "status " << response->status << ", " << response->body.size()
                                              << " bytes, " << response->error;
        EXPECT_EQ(response->status, answer ? 200 : 0);
        EXPECT_EQ(std::string(response->body.begin(), response->body.end()), answer ? "some" : "");
        EXPECT_EQ(response->error, c.error);
    }
}

TEST(QtHttpTransportServer, ARedirectElsewhereIsRefusedAndAPostIsNeverSentOn)
{
    // The same server under another name is another address.
    std::string elsewhere;
    LoopbackHttpServer server([&elsewhere](const QByteArray& target) {
        if (target == "/file")
            return LoopbackHttpServer::Reply{302, "moved", "text/plain", false,
                                             "Location: " + QByteArray::fromStdString(elsewhere) + "/there\r\n"};
        return LoopbackHttpServer::Reply{200, "there"};
    });
    const std::string address = server.address();
    elsewhere = "http://localhost:" + address.substr(address.rfind(':') + 1);
    const std::optional<Platform::HttpResponse> response = Get(address);
    ASSERT_TRUE(response.has_value());
    EXPECT_FALSE(response->answered);
    EXPECT_FALSE(response->error.empty());
    EXPECT_EQ(server.targets, std::vector<std::string>{"/file"});

    // A form sent to a redirect gets the redirect itself as its answer.
    server.targets.clear();
    server.methods.clear();
    server.bodies.clear();
    std::unique_ptr<Platform::HttpTransport> transport = Platform::MakeQtHttpTransport();
    std::optional<Platform::HttpResponse> posted;
    Platform::HttpFormPost post;
    post.url = address + "/file";
    post.fields = {{"A", "1 2"}};
    ASSERT_TRUE(transport->PostForm(post, [&posted](const Platform::HttpResponse& got) { posted = got; }));
    ASSERT_TRUE(QTest::qWaitFor([&posted] { return posted.has_value(); }, 20000));
    EXPECT_TRUE(posted->answered);
    EXPECT_EQ(posted->status, 302);
    EXPECT_EQ(std::string(posted->body.begin(), posted->body.end()), "moved");
    EXPECT_EQ(server.targets, std::vector<std::string>{"/file"});
    EXPECT_EQ(server.methods, std::vector<std::string>{"POST"});
    EXPECT_EQ(server.bodies, std::vector<std::string>{"A=1%202"});
}

TEST(QtHttpTransportServer, ATransferWithNothingComingForItsTimeOutFails)
{
    const struct {
        const char* name;
        int trickleMs; // the body's bytes this far apart
        bool answered;
    } cases[] = {
        {"a head, then silence", 10000, false},
        {"bytes coming more often than the time-out", 20, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer server([&c](const QByteArray&) {
            LoopbackHttpServer::Reply reply{200, QByteArray(30, 'a')};
            reply.trickleMs = c.trickleMs;
            return reply;
        });
        std::unique_ptr<Platform::HttpTransport> transport = Platform::MakeQtHttpTransport();
        std::optional<Platform::HttpResponse> got;
        Platform::HttpRequest request;
        request.url = server.address() + "/file";
        request.timeoutMs = 400;
        ASSERT_TRUE(transport->Get(request, [&got](const Platform::HttpResponse& response) { got = response; }));
        ASSERT_TRUE(QTest::qWaitFor([&got] { return got.has_value(); }, 8000)) << "over well before the body";
        EXPECT_EQ(got->answered, c.answered) << got->error;
        EXPECT_EQ(got->body.size(), c.answered ? 30u : 0u);
        EXPECT_EQ(got->error, c.answered ? "" : "Nothing came from the server within the time-out of 400 ms.");
    }
}

TEST(QtHttpTransportServer, ACancelledTransferNeverCompletesAndTheTransportServesTheNext)
{
    LoopbackHttpServer server([](const QByteArray& target) {
        LoopbackHttpServer::Reply reply{200, target == "/slow" ? QByteArray(50, 's') : QByteArray("quick")};
        reply.trickleMs = target == "/slow" ? 20 : 0;
        return reply;
    });
    std::unique_ptr<Platform::HttpTransport> transport = Platform::MakeQtHttpTransport();
    int completions = 0;
    Platform::HttpRequest slow;
    slow.url = server.address() + "/slow";
    ASSERT_TRUE(transport->Get(slow, [&completions](const Platform::HttpResponse&) { ++completions; }));
    EXPECT_TRUE(transport->Busy());
    Platform::HttpRequest other = slow;
    EXPECT_FALSE(transport->Get(other, [&completions](const Platform::HttpResponse&) { ++completions; }))
        << "one transfer at a time";
    // Cancelled once its body has begun to come.
    ASSERT_TRUE(QTest::qWaitFor([&server] { return !server.targets.empty(); }, 10000));
    QTest::qWait(100);
    transport->Cancel();
    EXPECT_FALSE(transport->Busy());
    QTest::qWait(1500);
    EXPECT_EQ(completions, 0);

    std::optional<Platform::HttpResponse> got;
    Platform::HttpRequest quick;
    quick.url = server.address() + "/quick";
    ASSERT_TRUE(transport->Get(quick, [&got](const Platform::HttpResponse& response) { got = response; }));
    ASSERT_TRUE(QTest::qWaitFor([&got] { return got.has_value(); }, 10000));
    EXPECT_TRUE(got->answered);
    EXPECT_EQ(std::string(got->body.begin(), got->body.end()), "quick");

    // A transport that goes with a transfer under way tells nothing.
    ASSERT_TRUE(transport->Get(slow, [&completions](const Platform::HttpResponse&) { ++completions; }));
    QTest::qWait(200);
    transport.reset();
    QTest::qWait(1500);
    EXPECT_EQ(completions, 0);
}
