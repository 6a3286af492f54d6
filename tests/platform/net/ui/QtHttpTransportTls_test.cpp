// The program's transport against a real https server on 127.0.0.1. The
// build's test certificate (made for 127.0.0.1 only) is trusted only where
// a test adds it: a certificate nobody trusts, one trusted for another
// name, or one the system alone does not trust ends the handshake before
// any byte of the request goes; past a trusted handshake the reply is read
// with the same bounds as in the clear.

#include "platform/net/HttpTransport.h"

#include "tests/support/TestPaths.h"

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
#include <optional>
#include <string>

namespace {

QByteArray ReadFile(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray Certificate(const char* name, const char* extension)
{
    return ReadFile(TestSupport::BinaryDir() + "/testcerts/" + name + extension);
}

// Answers each request, once its head came, with the given bytes and
// closes; counts the requests that arrived.
class TlsReplyServer {
public:
    TlsReplyServer(const char* certificate, QByteArray reply)
    {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(QSslCertificate(Certificate(certificate, ".pem")));
        configuration.setPrivateKey(QSslKey(Certificate(certificate, ".key"), QSsl::Rsa));
        m_server.setSslConfiguration(configuration);
        QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, &m_server, [this, reply] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                auto received = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received, reply] {
                    *received += socket->readAll();
                    if (!received->contains("\r\n\r\n"))
                        return;
                    ++requests;
                    socket->write(reply);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    bool listening() const { return m_server.isListening(); }
    std::string address(const char* host) const
    {
        return std::string("https://") + host + ":" + std::to_string(m_server.serverPort()) + "/file";
    }
    int requests = 0;

private:
    QSslServer m_server;
};

std::optional<Platform::HttpResponse> Get(const std::string& url, bool trustTestCertificate)
{
    Platform::HttpTransportOptions options;
    if (trustTestCertificate)
        options.extraCaCertificatesPem.push_back(Certificate("trusted", ".pem").toStdString());
    std::unique_ptr<Platform::HttpTransport> transport = Platform::MakeQtHttpTransport(options);
    std::optional<Platform::HttpResponse> got;
    Platform::HttpRequest request;
    request.url = url;
    request.maxBytes = 1 << 20;
    EXPECT_TRUE(transport->Get(request, [&got](const Platform::HttpResponse& response) { got = response; }));
    EXPECT_TRUE(QTest::qWaitFor([&got] { return got.has_value(); }, 20000));
    return got;
}

} // namespace

TEST(QtHttpTransportTls, OnlyATrustedCertificateForTheHostGetsTheRequest)
{
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS back end";
    ASSERT_FALSE(Certificate("trusted", ".pem").isEmpty()) << "the build makes the test certificates";
    const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    const struct {
        const char* name;
        const char* certificate;
        const char* host;
        bool trusted; // the test certificate added to the system's
        QByteArray reply;
        const char* error; // empty: an answer with the body "some", after one request
    } cases[] = {
        {"trusted", "trusted", "127.0.0.1", true, chunked + "4\r\nsome\r\n0\r\n\r\n", ""},
        {"trusted, a chunk size past 64 bits", "trusted", "127.0.0.1", true,
         chunked + "ffffffffffffffffffff\r\nsome\r\n0\r\n\r\n", "The reply's chunks cannot be read."},
        {"trusted, a head past its bound", "trusted", "127.0.0.1", true,
         "HTTP/1.1 200 OK\r\nX-Filler: " + QByteArray(70000, 'f') + "\r\n\r\n",
         "The reply's head is longer than the limit of 65536 bytes."},
        {"trusted for another name", "trusted", "localhost", true, chunked + "4\r\nsome\r\n0\r\n\r\n", nullptr},
        {"trusted by the test alone", "trusted", "127.0.0.1", false, chunked + "4\r\nsome\r\n0\r\n\r\n", nullptr},
        {"untrusted", "untrusted", "127.0.0.1", true, chunked + "4\r\nsome\r\n0\r\n\r\n", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TlsReplyServer server(c.certificate, c.reply);
        ASSERT_TRUE(server.listening());
        const std::optional<Platform::HttpResponse> response = Get(server.address(c.host), c.trusted);
        ASSERT_TRUE(response.has_value());
        const bool answer = c.error && std::string(c.error).empty();
        EXPECT_EQ(response->answered, answer) << response->error;
        EXPECT_EQ(std::string(response->body.begin(), response->body.end()), answer ? "some" : "");
        if (c.error) {
            EXPECT_EQ(response->error, c.error);
            EXPECT_EQ(server.requests, 1);
        } else {
            // The handshake's refusal, in Qt's words; no request went.
            EXPECT_FALSE(response->error.empty());
            EXPECT_EQ(server.requests, 0);
        }
    }
}
