// The program's transport: Qt Network on the main thread's event loop.

#include "platform/net/HttpTransport.h"

#include <QByteArray>
#include <QHttpMultiPart>
#include <QHttpPart>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <string>
#include <utility>

namespace Platform {

namespace {

// What Qt holds of a reply the program has not read yet.
constexpr qint64 kReadBufferBytes = 256 * 1024;

// The error Qt gives a reply of the server's own status from 400 up. Such
// a reply came whole, an error page, and is an answer; any other error (a
// body cut off or that cannot be decoded, an abort) is a failed transfer,
// whatever status came before it.
QNetworkReply::NetworkError ErrorOfStatus(int status)
{
    switch (status) {
    case 400: case 418: return QNetworkReply::ProtocolInvalidOperationError;
    case 401: return QNetworkReply::AuthenticationRequiredError;
    case 403: return QNetworkReply::ContentAccessDenied;
    case 404: return QNetworkReply::ContentNotFoundError;
    case 405: return QNetworkReply::ContentOperationNotPermittedError;
    case 407: return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409: return QNetworkReply::ContentConflictError;
    case 410: return QNetworkReply::ContentGoneError;
    case 500: return QNetworkReply::InternalServerError;
    case 501: return QNetworkReply::OperationNotImplementedError;
    case 503: return QNetworkReply::ServiceUnavailableError;
    default:
        if (status > 500)
            return QNetworkReply::UnknownServerError;
        return status >= 400 ? QNetworkReply::UnknownContentError : QNetworkReply::NoError;
    }
}

class QtHttpTransport final : public HttpTransport {
public:
    explicit QtHttpTransport(const HttpTransportOptions& options)
    {
        for (const std::string& pem : options.extraCaCertificatesPem)
            m_extra_cas += QSslCertificate::fromData(QByteArray::fromStdString(pem), QSsl::Pem);
        m_deadline.setSingleShot(true);
        QObject::connect(&m_deadline, &QTimer::timeout, &m_deadline, [this] {
            if (!m_reply)
                return;
            // Finishes the transfer (here or later), which then fails.
            m_past_deadline = true;
            m_reply->abort();
        });
    }
    ~QtHttpTransport() override { Cancel(); }

    bool Get(const HttpRequest& request, Completion done) override
    {
        if (m_reply || !IsUploadAddress(request.url))
            return false;
        QNetworkRequest get(QUrl::fromEncoded(QByteArray::fromStdString(request.url), QUrl::StrictMode));
        // Qt waits for ever unless told.
        get.setTransferTimeout(request.timeoutMs);
        // Qt's default follows an https redirect to any host.
        get.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
        get.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        get.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        if (!m_extra_cas.isEmpty()) {
            QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
            configuration.addCaCertificates(m_extra_cas);
            get.setSslConfiguration(configuration);
        }
        begin(request.maxBytes, request.deadlineMs, std::move(done), m_manager.get(get));
        return true;
    }

    bool PostFile(const HttpFileUpload& upload, Completion done) override
    {
        if (m_reply || !IsUploadAddress(upload.url))
            return false;
        QNetworkRequest post = PostRequest(upload.url, upload.timeoutMs);
        // QHttpMultiPart draws a random boundary.
        auto* body = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        QHttpPart part;
        part.setRawHeader("Content-Disposition", "form-data; name=\"" + QByteArray::fromStdString(upload.fieldName) +
                                                     "\"; filename=\"" +
                                                     QByteArray::fromStdString(upload.fileName) + "\"");
        part.setRawHeader("Content-Type", "application/octet-stream");
        part.setBody(QByteArray(reinterpret_cast<const char*>(upload.data.data()),
                                static_cast<qsizetype>(upload.data.size())));
        body->append(part);
        QNetworkReply* reply = m_manager.post(post, body);
        body->setParent(reply);
        begin(upload.maxBytes, upload.deadlineMs, std::move(done), reply);
        return true;
    }

    bool PostForm(const HttpFormPost& form, Completion done) override
    {
        if (m_reply || !IsUploadAddress(form.url))
            return false;
        QNetworkRequest post = PostRequest(form.url, form.timeoutMs);
        post.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        QByteArray body;
        for (const auto& [name, value] : form.fields) {
            if (!body.isEmpty())
                body += '&';
            body += QByteArray::fromStdString(name).toPercentEncoding() + '=' +
                    QByteArray::fromStdString(value).toPercentEncoding();
        }
        begin(form.maxBytes, form.deadlineMs, std::move(done), m_manager.post(post, body));
        return true;
    }

    void Cancel() override
    {
        m_done = nullptr;
        m_deadline.stop();
        if (QNetworkReply* reply = std::exchange(m_reply, nullptr)) {
            QObject::disconnect(reply, nullptr, nullptr, nullptr);
            reply->abort();
            reply->deleteLater();
        }
    }

    bool Busy() const override { return m_reply != nullptr; }

private:
    QNetworkRequest PostRequest(const std::string& url, int timeoutMs) const
    {
        QNetworkRequest post(QUrl::fromEncoded(QByteArray::fromStdString(url), QUrl::StrictMode));
        post.setTransferTimeout(timeoutMs);
        // A POST is never sent on to another address.
        post.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        post.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        post.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        if (!m_extra_cas.isEmpty()) {
            QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
            configuration.addCaCertificates(m_extra_cas);
            post.setSslConfiguration(configuration);
        }
        return post;
    }

    void begin(size_t maxBytes, int deadlineMs, Completion done, QNetworkReply* reply)
    {
        m_body.clear();
        m_too_long = false;
        m_bad_length = false;
        m_past_deadline = false;
        m_max_bytes = maxBytes;
        m_done = std::move(done);
        m_reply = reply;
        if (deadlineMs > 0)
            m_deadline.start(deadlineMs);
        else
            m_deadline.stop();
        // Qt otherwise takes in all the server sends, however much faster
        // than the body is read.
        reply->setReadBufferSize(kReadBufferBytes);
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [this, reply] { announced(reply); });
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [this, reply] { read(reply); });
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] { finish(reply); });
    }

    // A length that is no count of bytes (a negative one, or two that differ)
    // fails the transfer: the body cannot be told from what follows it.
    // One announced over the limit fails it before its body. (Qt drops the
    // header of a body it decompresses: that one is counted as it arrives.)
    void announced(QNetworkReply* reply)
    {
        if (reply != m_reply || m_too_long || m_bad_length)
            return;
        if (reply->hasRawHeader("Content-Length") && !ReadableLength(reply->rawHeader("Content-Length"))) {
            m_bad_length = true;
            m_body.clear();
            reply->abort();
            return;
        }
        if (m_max_bytes == 0)
            return;
        bool known = false;
        const qlonglong length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && length > 0 && static_cast<unsigned long long>(length) > m_max_bytes)
            refuse(reply);
    }

    // Digits only; the same count each time when the header came more than
    // once (Qt joins the values with commas).
    static bool ReadableLength(const QByteArray& value)
    {
        QByteArray first;
        for (const QByteArray& part : value.split(',')) {
            const QByteArray count = part.trimmed();
            if (count.isEmpty() || !std::all_of(count.begin(), count.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return false;
            if (!first.isEmpty() && count != first)
                return false;
            first = count;
        }
        return !first.isEmpty();
    }

    // Takes what has come, never keeping a byte past the limit.
    void read(QNetworkReply* reply)
    {
        if (reply != m_reply || m_too_long || m_bad_length)
            return;
        for (qint64 available = reply->bytesAvailable(); available > 0; available = reply->bytesAvailable()) {
            const auto kept = static_cast<size_t>(m_body.size());
            if (m_max_bytes != 0 && static_cast<unsigned long long>(available) > m_max_bytes - kept) {
                refuse(reply);
                return;
            }
            m_body.resize(static_cast<qsizetype>(kept) + available);
            const qint64 got = reply->read(m_body.data() + kept, available);
            m_body.resize(static_cast<qsizetype>(kept) + std::max<qint64>(got, 0));
            if (got <= 0)
                return;
        }
    }

    void refuse(QNetworkReply* reply)
    {
        m_too_long = true;
        m_body.clear();
        // Finishes the transfer (here or later), which then fails.
        reply->abort();
    }

    void finish(QNetworkReply* reply)
    {
        if (reply != m_reply)
            return;
        read(reply);
        m_reply = nullptr;
        m_deadline.stop();
        QObject::disconnect(reply, nullptr, nullptr, nullptr);
        reply->deleteLater();
        HttpResponse response;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QNetworkReply::NetworkError error = reply->error();
        const bool answered = status.isValid() && (error == QNetworkReply::NoError ||
                                                   (status.toInt() >= 400 && error == ErrorOfStatus(status.toInt())));
        if (!m_too_long && !m_bad_length && !m_past_deadline && answered) {
            response.answered = true;
            response.status = status.toInt();
            response.body.assign(m_body.begin(), m_body.end());
        } else if (m_too_long) {
            response.error = "The reply is longer than the limit of " + std::to_string(m_max_bytes) + " bytes.";
        } else if (m_bad_length) {
            response.error = "The reply's length cannot be read.";
        } else if (m_past_deadline) {
            response.error = "The transfer was not over by its deadline.";
        } else {
            response.error = reply->errorString().toStdString();
        }
        m_body.clear();
        if (Completion done = std::exchange(m_done, nullptr))
            done(response);
    }

    QNetworkAccessManager m_manager;
    QPointer<QNetworkReply> m_reply;
    Completion m_done;
    QByteArray m_body;
    size_t m_max_bytes = 0;
    bool m_too_long = false;
    bool m_bad_length = false;
    QTimer m_deadline;
    bool m_past_deadline = false;
    QList<QSslCertificate> m_extra_cas;
};

} // namespace

std::unique_ptr<HttpTransport> MakeQtHttpTransport(const HttpTransportOptions& options)
{
    return std::make_unique<QtHttpTransport>(options);
}

} // namespace Platform
