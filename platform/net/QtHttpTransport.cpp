// The program's transport: an HTTP/1.1 client of its own over Qt's sockets
// (TLS with the system's certificate checks), on the main thread's event
// loop. Qt's access manager reads a reply's head and chunk sizes in its own
// thread, where no bound of the program's reaches them, so the reply is read
// here, as its bytes come, by HttpReplyReader.

#include "platform/net/HttpReplyReader.h"
#include "platform/net/HttpTransport.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Platform {

namespace {

// What the socket holds of a reply the program has not read yet, and the
// piece it reads at a time.
constexpr qint64 kReadBufferBytes = 256 * 1024;
constexpr size_t kReadPieceBytes = 64 * 1024;
// Redirects a download follows before it fails (Qt's own default).
constexpr int kMaxRedirects = 50;

bool IsRedirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

int PortOf(const QUrl& url) { return url.port(url.scheme() == QLatin1String("https") ? 443 : 80); }

bool SameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme() == b.scheme() && a.host() == b.host() && PortOf(a) == PortOf(b);
}

std::string FailureText(HttpReplyReader::Failure failure, size_t maxBytes, bool anyReceived)
{
    using Failure = HttpReplyReader::Failure;
    switch (failure) {
    case Failure::HeadTooLong:
        return "The reply's head is longer than the limit of " + std::to_string(HttpReplyReader::kMaxHeadBytes) +
               " bytes.";
    case Failure::HeadUnreadable: return "The reply's head cannot be read.";
    case Failure::LengthUnreadable: return "The reply's length cannot be read.";
    case Failure::ChunkUnreadable: return "The reply's chunks cannot be read.";
    case Failure::EncodingUnknown: return "The reply's encoding cannot be read.";
    case Failure::TooLong: return "The reply is longer than the limit of " + std::to_string(maxBytes) + " bytes.";
    case Failure::CutOff:
        return anyReceived ? "The reply was cut off before its end." : "The server closed the connection without a reply.";
    case Failure::None: break;
    }
    return {};
}

// A boundary for a multipart body: random, and drawn again in the rare case
// the file holds it.
QByteArray DrawBoundary(const QByteArray& data)
{
    for (;;) {
        std::array<quint32, 6> words{};
        QRandomGenerator::system()->fillRange(words.data(), words.size());
        const QByteArray boundary =
            "melvane-" + QByteArray(reinterpret_cast<const char*>(words.data()), sizeof words).toHex();
        if (!data.contains(boundary))
            return boundary;
    }
}

class QtHttpTransport final : public HttpTransport {
public:
    explicit QtHttpTransport(const HttpTransportOptions& options)
    {
        for (const std::string& pem : options.extraCaCertificatesPem)
            m_extra_cas += QSslCertificate::fromData(QByteArray::fromStdString(pem), QSsl::Pem);
        for (QTimer* timer : {&m_start, &m_deadline, &m_stall})
            timer->setSingleShot(true);
        // The connection starts from the event loop, so that no completion
        // ever runs inside Get or a Post.
        QObject::connect(&m_start, &QTimer::timeout, &m_context, [this] { connectToServer(); });
        QObject::connect(&m_deadline, &QTimer::timeout, &m_context,
                         [this] { fail("The transfer was not over by its deadline."); });
        QObject::connect(&m_stall, &QTimer::timeout, &m_context, [this] {
            fail("Nothing came from the server within the time-out of " + std::to_string(m_timeout_ms) + " ms.");
        });
    }
    ~QtHttpTransport() override { Cancel(); }

    bool Get(const HttpRequest& request, Completion done) override
    {
        if (m_busy || !IsUploadAddress(request.url))
            return false;
        // A download follows redirects, but only to the same scheme, host and port.
        begin(request.url, "GET", {}, {}, true, request.timeoutMs, request.deadlineMs, request.maxBytes,
              std::move(done));
        return true;
    }

    bool PostFile(const HttpFileUpload& upload, Completion done) override
    {
        if (m_busy || !IsUploadAddress(upload.url))
            return false;
        const QByteArray data(reinterpret_cast<const char*>(upload.data.data()),
                              static_cast<qsizetype>(upload.data.size()));
        const QByteArray boundary = DrawBoundary(data);
        const QByteArray body = "--" + boundary +
                                "\r\nContent-Disposition: form-data; name=\"" +
                                QByteArray::fromStdString(upload.fieldName) + "\"; filename=\"" +
                                QByteArray::fromStdString(upload.fileName) +
                                "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + data + "\r\n--" + boundary +
                                "--\r\n";
        // A POST is never sent on to another address.
        begin(upload.url, "POST", "multipart/form-data; boundary=\"" + boundary + "\"", body, false,
              upload.timeoutMs, upload.deadlineMs, upload.maxBytes, std::move(done));
        return true;
    }

    bool PostForm(const HttpFormPost& form, Completion done) override
    {
        if (m_busy || !IsUploadAddress(form.url))
            return false;
        QByteArray body;
        for (const auto& [name, value] : form.fields) {
            if (!body.isEmpty())
                body += '&';
            body += QByteArray::fromStdString(name).toPercentEncoding() + '=' +
                    QByteArray::fromStdString(value).toPercentEncoding();
        }
        begin(form.url, "POST", "application/x-www-form-urlencoded", body, false, form.timeoutMs, form.deadlineMs,
              form.maxBytes, std::move(done));
        return true;
    }

    void Cancel() override
    {
        m_done = nullptr;
        end();
    }

    bool Busy() const override { return m_busy; }

private:
    void begin(const std::string& url, QByteArray method, QByteArray contentType, QByteArray body,
               bool followRedirects, int timeoutMs, int deadlineMs, size_t maxBytes, Completion done)
    {
        m_url = QUrl::fromEncoded(QByteArray::fromStdString(url), QUrl::StrictMode).adjusted(QUrl::RemoveFragment);
        m_method = std::move(method);
        m_content_type = std::move(contentType);
        m_request_body = std::move(body);
        m_follow_redirects = followRedirects;
        m_redirects = 0;
        m_timeout_ms = timeoutMs;
        m_max_bytes = maxBytes;
        m_done = std::move(done);
        m_busy = true;
        if (deadlineMs > 0)
            m_deadline.start(deadlineMs);
        m_start.start(0);
    }

    // One connection per request: the reply's end is its framing's, and
    // nothing of one reply can be taken for the next.
    void connectToServer()
    {
        dropSocket();
        m_reader.emplace(m_max_bytes);
        m_head_judged = false;
        m_received = false;
        m_body.clear();
        progressed();
        m_socket = new QSslSocket;
        QSslSocket* socket = m_socket;
        socket->setReadBufferSize(kReadBufferBytes);
        QObject::connect(socket, &QSslSocket::readyRead, &m_context, [this, socket] {
            if (socket == m_socket)
                readAvailable();
        });
        QObject::connect(socket, &QSslSocket::disconnected, &m_context, [this, socket] {
            if (socket == m_socket)
                closed();
        });
        QObject::connect(socket, &QSslSocket::errorOccurred, &m_context,
                         [this, socket](QAbstractSocket::SocketError error) {
                             if (socket != m_socket)
                                 return;
                             if (error == QAbstractSocket::RemoteHostClosedError)
                                 closed();
                             else
                                 fail(socket->errorString().toStdString());
                         });
        QObject::connect(socket, &QSslSocket::bytesWritten, &m_context, [this] { progressed(); });
        QObject::connect(socket, &QSslSocket::encryptedBytesWritten, &m_context, [this] { progressed(); });
        const QString host = m_url.host();
        const auto port = static_cast<quint16>(PortOf(m_url));
        if (m_url.scheme() == QLatin1String("https")) {
            // Qt's socket verifies the chain against the system's
            // certificates and the name against the host; a certificate
            // error ends the handshake before any byte of the request goes.
            QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
            configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
            if (!m_extra_cas.isEmpty())
                configuration.addCaCertificates(m_extra_cas);
            socket->setSslConfiguration(configuration);
            QObject::connect(socket, &QSslSocket::encrypted, &m_context, [this, socket] {
                if (socket == m_socket)
                    sendRequest();
            });
            socket->connectToHostEncrypted(host, port);
        } else {
            QObject::connect(socket, &QSslSocket::connected, &m_context, [this, socket] {
                if (socket == m_socket)
                    sendRequest();
            });
            socket->connectToHost(host, port);
        }
    }

    void sendRequest()
    {
        progressed();
        QByteArray target = m_url.path(QUrl::FullyEncoded).toLatin1();
        if (target.isEmpty())
            target = "/";
        if (m_url.hasQuery())
            target += '?' + m_url.query(QUrl::FullyEncoded).toLatin1();
        // The user agent Qt's access manager sent, so that servers see the
        // program as before; no cache on the way may answer; the body asked
        // for as it is, never compressed.
        QByteArray head = m_method + ' ' + target + " HTTP/1.1\r\nHost: " +
                          m_url.adjusted(QUrl::RemoveUserInfo).authority(QUrl::FullyEncoded).toLatin1() +
                          "\r\nCache-Control: no-cache\r\nPragma: no-cache\r\nUser-Agent: Mozilla/5.0"
                          "\r\nAccept-Encoding: identity\r\nConnection: close\r\n";
        if (!m_content_type.isEmpty())
            head += "Content-Type: " + m_content_type + "\r\n";
        if (m_method == "POST")
            head += "Content-Length: " + QByteArray::number(m_request_body.size()) + "\r\n";
        m_socket->write(head + "\r\n" + m_request_body);
    }

    void progressed()
    {
        if (m_timeout_ms > 0)
            m_stall.start(m_timeout_ms);
    }

    // Feeds what the socket holds to the reader, a piece at a time; true
    // once the transfer went on (a redirect) or ended.
    bool readAvailable()
    {
        progressed();
        while (m_socket && m_socket->bytesAvailable() > 0) {
            const qint64 got = m_socket->read(m_piece.data(), static_cast<qint64>(m_piece.size()));
            if (got <= 0)
                break;
            m_received = true;
            m_reader->Feed(m_piece.data(), static_cast<size_t>(got), m_keep);
            if (judge())
                return true;
        }
        return false;
    }

    void closed()
    {
        if (readAvailable())
            return;
        m_reader->End();
        judge();
    }

    // True once the transfer went on or ended.
    bool judge()
    {
        const HttpReplyReader& reader = *m_reader;
        if (reader.HeadDone() && !m_head_judged) {
            m_head_judged = true;
            if (m_follow_redirects && IsRedirect(reader.Status()) && reader.HasField("Location")) {
                redirect(reader.Field("Location"));
                return true;
            }
        }
        if (reader.Failed()) {
            fail(FailureText(reader.failure(), m_max_bytes, m_received));
            return true;
        }
        if (reader.Done()) {
            HttpResponse response;
            response.answered = true;
            response.status = reader.Status();
            response.body.assign(m_body.begin(), m_body.end());
            complete(response);
            return true;
        }
        return false;
    }

    void redirect(const std::string& location)
    {
        const QUrl next =
            m_url.resolved(QUrl(QString::fromUtf8(location.data(), static_cast<qsizetype>(location.size()))))
                .adjusted(QUrl::RemoveFragment);
        if (++m_redirects > kMaxRedirects) {
            fail("The server sent the request on too many times.");
            return;
        }
        if (!next.isValid() || !SameOrigin(next, m_url)) {
            fail("The server sent the request on to another address, which the program does not follow.");
            return;
        }
        m_url = next;
        // Not from inside the socket's own signal.
        dropSocket();
        m_start.start(0);
    }

    void fail(const std::string& error)
    {
        HttpResponse response;
        response.error = error;
        complete(response);
    }

    // Everything of the transfer goes before the completion runs, which may
    // start the next.
    void complete(const HttpResponse& response)
    {
        Completion done = std::exchange(m_done, nullptr);
        end();
        if (done)
            done(response);
    }

    void end()
    {
        m_start.stop();
        m_deadline.stop();
        m_stall.stop();
        dropSocket();
        m_reader.reset();
        m_body = QByteArray();
        m_request_body.clear();
        m_busy = false;
    }

    void dropSocket()
    {
        if (QSslSocket* socket = std::exchange(m_socket, nullptr)) {
            QObject::disconnect(socket, nullptr, &m_context, nullptr);
            socket->abort();
            // Not at once: this may run inside one of its signals.
            socket->deleteLater();
        }
    }

    // The receiver of every connection: they all go with the transport.
    QObject m_context;
    QTimer m_start;
    QTimer m_deadline;
    QTimer m_stall;
    QList<QSslCertificate> m_extra_cas;

    QSslSocket* m_socket = nullptr;
    std::optional<HttpReplyReader> m_reader;
    std::vector<char> m_piece = std::vector<char>(kReadPieceBytes);
    // Grown by realloc, which moves a large block without copying it, and
    // never given more room than the limit.
    QByteArray m_body;
    const HttpReplyReader::BodySink m_keep = [this](const char* data, size_t size) {
        const qsizetype needed = m_body.size() + static_cast<qsizetype>(size);
        if (m_body.capacity() < needed) {
            qsizetype room = std::max(needed, m_body.capacity() * 2);
            if (m_max_bytes != 0)
                room = std::min(room, std::max(static_cast<qsizetype>(m_max_bytes), needed));
            m_body.reserve(room);
        }
        m_body.append(data, static_cast<qsizetype>(size));
    };
    bool m_head_judged = false;
    bool m_received = false;

    QUrl m_url;
    QByteArray m_method;
    QByteArray m_content_type;
    QByteArray m_request_body;
    bool m_follow_redirects = false;
    int m_redirects = 0;
    int m_timeout_ms = 0;
    size_t m_max_bytes = 0;
    Completion m_done;
    bool m_busy = false;
};

} // namespace

std::unique_ptr<HttpTransport> MakeQtHttpTransport(const HttpTransportOptions& options)
{
    return std::make_unique<QtHttpTransport>(options);
}

} // namespace Platform
