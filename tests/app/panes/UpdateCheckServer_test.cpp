// The update check against a real https server on 127.0.0.1: with the
// build's test certificate, which only this test trusts, the reply ends in
// the message; the same server with a certificate the test does not trust
// shows nothing and leaves no listener behind.

#include "app/panes/RightPanel.h"

#include "hub/HeadlessSetUp.h"
#include "platform/net/HttpTransport.h"
#include "students/net/Downloader.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScopedSetting.h"
#include "tests/support/TestPaths.h"
#include "ui/widgets/OSXDrawnButton.h"

#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using TestSupport::RecordingHub;
using TestSupport::ScopedSetting;

namespace {

// Gives empty bytes when the file cannot be opened, so a missing certificate raises no error here;
// the test's first assertion catches it.
QByteArray ReadFile(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::string CertificatePath(const char* name, const char* extension)
{
    return TestSupport::BinaryDir() + "/testcerts/" + name + extension;
}

// Answers every request with the version file's reply and notes its request line.
class VersionServer {
public:
    VersionServer(const char* certificate, QByteArray body)
    {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(QSslCertificate(ReadFile(CertificatePath(certificate, ".pem"))));
        configuration.setPrivateKey(QSslKey(ReadFile(CertificatePath(certificate, ".key")), QSsl::Rsa));
        m_server.setSslConfiguration(configuration);
        // QSslServer queues a connection once its handshake is done, so serve() reads and writes
        // plain HTTP. The body is captured by value because the handler outlives the constructor's
        // parameter.
        QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, &m_server, [this, body] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                serve(socket, body);
        });
        // Port 0 lets the system pick a free port; address() reads back the one chosen, so it is
        // of use only while listening.
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    bool listening() const { return m_server.isListening(); }
    std::string address() const { return "https://127.0.0.1:" + std::to_string(m_server.serverPort()); }
    std::vector<std::string> requestLines;

private:
    void serve(QTcpSocket* socket, const QByteArray& body)
    {
        // A request may arrive in several pieces. The buffer is shared by the successive readyRead
        // calls and lives as long as the connection's handler.
        auto received = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received, body] {
            *received += socket->readAll();
            // The blank line ends the headers; until it has arrived indexOf gives -1 and the
            // handler waits for more.
            const qsizetype end = received->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            requestLines.push_back(received->left(received->indexOf("\r\n")).toStdString());
            // The length is taken from the body: "262231\n" is sent with Content-Length 7.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                          QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            // Closes only after the bytes still waiting have been written, so the reply is not cut
            // short.
            socket->disconnectFromHost();
        });
        // Deletion is deferred because the socket is still emitting its own signal here.
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    // Declared after requestLines so that it is destroyed first, and its handlers never outlive
    // the list they append to.
    QSslServer m_server;
};

struct UpdateCheckServerTest : ::testing::Test {
    RecordingHub bridge;
    HeadlessSetUp headless{bridge, TestSupport::BuiltResourceDir()};
    // The transport trusts the build's test certificate besides the system's.
    Platform::ScopedHttpTransportMaker trusting{[] {
        Platform::HttpTransportOptions options;
        options.extraCaCertificatesPem.push_back(ReadFile(CertificatePath("trusted", ".pem")).toStdString());
        return Platform::MakeQtHttpTransport(options);
    }};
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    RightPanel* panel = new RightPanel(QRect(0, 22, 1000, 660), window.get());

    // Presses "Check for updates" and waits, at most 20 seconds, until the check has ended.
    bool Check(const VersionServer& server)
    {
        // Stays in scope through the wait below, so the address holds for the whole check.
        ScopedSetting setting(Downloader::kServerSetting, server.address());
        panel->updatesButton()->click();
        // Without a listener the wait below would succeed at once, and the untrusted case would
        // pass with no check started.
        if (!panel->listeningForVersionData())
            return false;
        // The wait runs Qt's event loop, which also lets the server answer on this same thread;
        // the main queue is pumped by hand on each poll.
        return QTest::qWaitFor(
            [this] {
                headless.mainQueue().Pump();
                return !panel->listeningForVersionData();
            },
            20000);
    }
};

} // namespace

TEST_F(UpdateCheckServerTest, ATrustedServersReplyEndsInTheMessageAnUntrustedOneShowsNothing)
{
    ASSERT_FALSE(ReadFile(CertificatePath("trusted", ".pem")).isEmpty()) << "the build makes the test certificates";
    VersionServer trusted("trusted", "262231\n");
    ASSERT_TRUE(trusted.listening());
    ASSERT_TRUE(Check(trusted));
    ASSERT_EQ(bridge.CountOf("ShowMessagePanel"), 1u);
    // rfind from position 0 can match only at the start, so this compares the message's beginning
    // and leaves the rest open.
    EXPECT_EQ(bridge.CallsTo("ShowMessagePanel")[0].args.at(0).rfind("An update is available at Quillon.", 0), 0u);
    ASSERT_EQ(trusted.requestLines.size(), 1u);
    EXPECT_EQ(trusted.requestLines[0],
              "GET /cgi-bin/qzdown.cgi?PIN=284615&PATH=updates/melvane4/versionmv4.txt HTTP/1.1");

    // The same panel and hub serve both halves; without this the first message would be counted
    // again below.
    bridge.ClearCalls();
    VersionServer untrusted("untrusted", "262231\n");
    ASSERT_TRUE(untrusted.listening());
    // True here means the listener went away although the connection failed, not that a reply
    // came.
    ASSERT_TRUE(Check(untrusted));
    EXPECT_EQ(bridge.CountOf("ShowMessagePanel"), 0u);
    EXPECT_TRUE(untrusted.requestLines.empty()) << "no request goes to a server the program does not trust";
}
