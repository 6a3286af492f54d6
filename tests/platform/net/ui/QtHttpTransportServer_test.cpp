// The program's transport against a plain-HTTP server on 127.0.0.1 that
// plays the hostile part: a reply of the server's own status is an answer
// with its body, whatever the status; a body that cannot be decoded or is
// cut off fails, whatever status came before it; and a server that
// trickles a byte at a time, never stalling, fails the transfer at its
// deadline.

#include "platform/net/HttpTransport.h"

#include "tests/support/ui/LoopbackHttpServer.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

using TestSupport::LoopbackHttpServer;

namespace {

// Runs one GET and waits, at most 20 seconds, for its completion.
std::optional<Platform::HttpResponse> Get(LoopbackHttpServer& server, int deadlineMs = 0)
{
    std::unique_ptr<Platform::HttpTransport> transport = Platform::MakeQtHttpTransport();
    std::optional<Platform::HttpResponse> got;
    Platform::HttpRequest request;
    request.url = server.address() + "/file";
    request.deadlineMs = deadlineMs;
    EXPECT_TRUE(transport->Get(request, [&got](const Platform::HttpResponse& response) { got = response; }));
    EXPECT_TRUE(QTest::qWaitFor([&got] { return got.has_value(); }, 20000));
    return got;
}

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
