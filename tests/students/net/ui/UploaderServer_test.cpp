// The uploader against a plain-HTTP server on 127.0.0.1 that the test
// runs: python3's email package reads the body as one form field holding
// the file under its server path; each kind of reply, whole or in two
// pieces, a server error and a dropped connection are judged as a whole.

#include "students/net/Uploader.h"

#include "framework/bridge/BridgeHub.h"
#include "platform/dispatch/MainQueue.h"
#include "students/StudentReport.h"
#include "students/net/Downloader.h"
#include "tests/support/OutsideTool.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScopedSetting.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

using TestSupport::ScopedSetting;

namespace {

constexpr const char* kPath = "vornel3/orvelles/myclass/MillerJane4711.stu";

// Answers each upload as told: a status and a reply in one or two pieces,
// or a dropped connection; keeps the request's content type and body.
class UploadServer {
public:
    // A status with a dropped connection has no effect, since the drop comes before anything is
    // written.
    struct Reply {
        int status = 200;
        QByteArray first;
        QByteArray second; // sent a little later when not empty
        bool drop = false;
    };

    explicit UploadServer(Reply reply) : m_reply(std::move(reply))
    {
        // The signal is connected before listening starts, so no connection is missed. The loop
        // takes every connection waiting, until nextPendingConnection returns null.
        QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                serve(socket);
        });
        // Port 0 lets the system pick a free port, which address() then reads back.
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    std::string address() const { return "http://127.0.0.1:" + std::to_string(m_server.serverPort()); }
    // These three hold the latest request. serve fills them before it answers, so they are
    // complete once the upload has ended.
    QByteArray contentType;
    QByteArray body;
    QByteArray requestLine;

private:
    void serve(QTcpSocket* socket)
    {
        // The handler's copies share this buffer, so it gathers the request across several reads
        // and goes away with the connection.
        auto received = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
            *received += socket->readAll();
            // TCP may deliver the request in any pieces, so nothing is read from it until the
            // blank line that ends the head has arrived.
            const qsizetype end = received->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = received->left(end);
            qsizetype length = 0;
            // Splitting at the line feed leaves a carriage return that trimmed() removes. Header
            // names are matched in lower case, but the value is cut from the original line because
            // a multipart boundary is case-sensitive. The offsets 15 and 13 are the lengths of the
            // two names with their colons.
            for (const QByteArray& line : head.split('\n')) {
                const QByteArray trimmed = line.trimmed();
                if (trimmed.toLower().startsWith("content-length:"))
                    length = trimmed.mid(15).trimmed().toLongLong();
                if (trimmed.toLower().startsWith("content-type:"))
                    contentType = trimmed.mid(13).trimmed();
            }
            // The 4 is the blank line's two line endings. With the head ending at 200 and a length
            // of 300, the request is whole at 504 bytes; until then each read parses the head
            // again.
            if (received->size() < end + 4 + length)
                return;
            requestLine = head.left(head.indexOf("\r\n"));
            body = received->mid(end + 4, length);
            // An emptied buffer keeps a later read from answering the same request twice.
            received->clear();
            if (m_reply.drop) {
                // abort() closes at once without sending anything, so the client sees a connection
                // that ends with no reply.
                socket->abort();
                return;
            }
            const QByteArray whole = m_reply.first + m_reply.second;
            // The length covers both pieces, so the client knows that more is coming. For ERR and
            // OR 5004 it announces 10 bytes and sends 3 now.
            socket->write("HTTP/1.1 " + QByteArray::number(m_reply.status) +
                          " X\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(whole.size()) +
                          "\r\nConnection: close\r\n\r\n" + m_reply.first);
            // Pushes the first piece out now, so that it doesn't wait in the buffer and leave
            // together with the second.
            socket->flush();
            if (m_reply.second.isEmpty()) {
                // Unlike abort(), this closes only after the bytes already written have gone out.
                socket->disconnectFromHost();
                return;
            }
            const QByteArray second = m_reply.second;
            // The socket is the timer's context, so the call is dropped if the socket is deleted
            // within the 100 ms. The text is copied because the handler's local is gone by then.
            QTimer::singleShot(100, socket, [socket, second] {
                socket->write(second);
                socket->disconnectFromHost();
            });
        });
        // Deletion is put off to the event loop, since abort() can raise this signal while the
        // socket's own read handler is still running.
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    Reply m_reply;
    QTcpServer m_server;
};

struct UploaderServerTest : ::testing::Test {
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    Platform::PumpedMainQueue queue;
    Platform::ScopedMainQueue mainQueue{&queue};

    // Runs whatever is still queued while the queue and the hub exist.
    ~UploaderServerTest() override { queue.Pump(); }

    // Uploads three bytes to the server and waits, at most 20 seconds, for the end.
    bool Upload(const UploadServer& server, StudentReport& report, std::shared_ptr<Uploader>& uploader)
    {
        ScopedSetting setting(Downloader::kServerSetting, server.address());
        // The uploader is handed back through the reference, so the test can ask it for the
        // outcome after this call.
        uploader = std::make_shared<Uploader>();
        uploader->setUploadType(Uploader::kStudentFileUpload);
        uploader->setStudentReportCaller(&report);
        // A refused upload and one that doesn't end in time both return false, so callers assert
        // the result before judging anything.
        if (!uploader->uploadData({'a', 'b', 'c'}, kPath))
            return false;
        return QTest::qWaitFor(
            [this, &uploader] {
                // Two queues have to move: qWaitFor runs Qt's events for the sockets, and this
                // pump runs the work posted to the test's main queue.
                queue.Pump();
                return !uploader->uploadInProgress();
            },
            20000);
    }
    std::vector<std::string> Shown()
    {
        std::vector<std::string> shown;
        for (const TestSupport::BridgeCall& call : bridge.CallsTo("ShowConnectionError"))
            shown.push_back(call.args.at(0));
        return shown;
    }
};

} // namespace

TEST_F(UploaderServerTest, TheBodyIsOneFormFieldHoldingTheFile)
{
    UploadServer server({200, "OK", "", false});
    StudentReport report;
    report.SetChanged(false);
    std::shared_ptr<Uploader> uploader;
    ASSERT_TRUE(Upload(server, report, uploader));
    EXPECT_TRUE(uploader->uploadDidSucceed());
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(server.requestLine.toStdString(), "POST /cgi-bin/qzup1.cgi?PIN=284615 HTTP/1.1");
    // The body can't be split without the boundary named here, so the test stops if it is not
    // there.
    ASSERT_TRUE(server.contentType.startsWith("multipart/form-data; boundary="));
    // The skip comes after the checks that need no Python, so those run on every machine.
    if (!TestSupport::HasTool("python3"))
        GTEST_SKIP() << "python3 reads the body";
    const TestSupport::TemporaryFolder folder("upload-body");
    const std::string file = folder.Path() + "body";
    {
        // The inner block closes the file before Python opens it; otherwise part of the body could
        // still be in the stream's buffer.
        std::ofstream out(file, std::ios::binary);
        // The email package expects a message with its own headers, so the content type from the
        // request is put in front, followed by the blank line that ends them.
        out << "Content-Type: " << server.contentType.toStdString() << "\r\n\r\n";
        out.write(server.body.constData(), server.body.size());
    }
    const TestSupport::ToolRun run = TestSupport::RunPython(R"PY(
import sys, email
from email import policy
message = email.message_from_bytes(open(sys.argv[1], 'rb').read(), policy=policy.HTTP)
parts = list(message.iter_parts())
print(len(parts))
for part in parts:
    print(part.get_param('name', header='content-disposition'))
    print(part.get_filename())
    print(part.get_payload(decode=True).hex())
)PY",
                                                            file);
    EXPECT_EQ(run.status, 0);
    // One part, with the field name, the full server path as its file name, and the bytes a, b and
    // c as hex 61, 62 and 63.
    EXPECT_EQ(run.output, std::string("1\nUPLOADED\n") + kPath + "\n616263\n");
}

TEST_F(UploaderServerTest, EachReplyIsJudgedWhole)
{
    const std::string unknown =
        "myclass is not a valid account name. You don't need an account unless you're in a class using Orvelles.";
    // The reply split into ERR and OR 5004 must give the message about the account. Judged on its
    // first piece alone, it would not contain the code that selects that message.
    struct Case {
        UploadServer::Reply reply;
        std::string shown; // empty: accepted
    } cases[] = {
        {{200, "OK", "", false}, ""},
        {{200, "ERROR 5004", "", false}, unknown},
        {{200, "ERROR 12", "", false}, "Unable to connect"},
        {{200, "ERR", "OR 5004", false}, unknown},
        {{500, "OK", "", false}, "Unable to connect"},
        {{200, "", "", true}, "Unable to connect"},
    };
    for (const Case& c : cases) {
        bridge.ClearCalls();
        // A new server for each case gives it its own reply and connection, so nothing carries
        // over from the case before.
        UploadServer server(c.reply);
        StudentReport report;
        // The flag starts cleared, so finding it set after a failure shows that the uploader
        // marked the report as changed.
        report.SetChanged(false);
        std::shared_ptr<Uploader> uploader;
        ASSERT_TRUE(Upload(server, report, uploader)) << c.reply.first.toStdString();
        if (c.shown.empty()) {
            EXPECT_TRUE(Shown().empty()) << c.reply.first.toStdString();
            EXPECT_FALSE(report.IsChanged());
        } else {
            EXPECT_EQ(Shown(), std::vector<std::string>{c.shown}) << c.reply.first.toStdString();
            EXPECT_TRUE(report.IsChanged()) << c.reply.first.toStdString();
        }
    }
}
