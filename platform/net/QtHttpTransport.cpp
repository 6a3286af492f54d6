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
#include <QUrl>

#include <utility>

namespace Platform {

namespace {

class QtHttpTransport final : public HttpTransport {
public:
    explicit QtHttpTransport(const HttpTransportOptions& options)
    {
        for (const std::string& pem : options.extraCaCertificatesPem)
            m_extra_cas += QSslCertificate::fromData(QByteArray::fromStdString(pem), QSsl::Pem);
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
        begin(request.maxBytes, std::move(done), m_manager.get(get));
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
        begin(upload.maxBytes, std::move(done), reply);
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
        begin(form.maxBytes, std::move(done), m_manager.post(post, body));
        return true;
    }

    void Cancel() override
    {
        m_done = nullptr;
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

    void begin(size_t maxBytes, Completion done, QNetworkReply* reply)
    {
        m_body.clear();
        m_too_long = false;
        m_max_bytes = maxBytes;
        m_done = std::move(done);
        m_reply = reply;
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [this, reply] { read(reply); });
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] { finish(reply); });
    }

    void read(QNetworkReply* reply)
    {
        if (reply != m_reply || m_too_long)
            return;
        m_body += reply->readAll();
        if (m_max_bytes != 0 && static_cast<size_t>(m_body.size()) > m_max_bytes) {
            m_too_long = true;
            // Finishes the transfer (here or later), which then fails.
            reply->abort();
        }
    }

    void finish(QNetworkReply* reply)
    {
        if (reply != m_reply)
            return;
        read(reply);
        m_reply = nullptr;
        QObject::disconnect(reply, nullptr, nullptr, nullptr);
        reply->deleteLater();
        HttpResponse response;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QNetworkReply::NetworkError error = reply->error();
        // Errors from 201 up report the server's status (404, 500 ...): the
        // server answered. The lower ones are failed transfers.
        const bool answered = error == QNetworkReply::NoError || error >= QNetworkReply::ContentAccessDenied;
        if (!m_too_long && status.isValid() && answered) {
            response.answered = true;
            response.status = status.toInt();
            response.body.assign(m_body.begin(), m_body.end());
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
    QList<QSslCertificate> m_extra_cas;
};

} // namespace

std::unique_ptr<HttpTransport> MakeQtHttpTransport(const HttpTransportOptions& options)
{
    return std::make_unique<QtHttpTransport>(options);
}

} // namespace Platform
