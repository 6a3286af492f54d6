#pragma once
// A plain-HTTP server on 127.0.0.1 for tests: each request's target (path
// and query as sent) is kept, with its method and body, and answered by the
// test's function with a status, a content type and a body, or by dropping
// the connection. A hostile reply may add header lines, announce a longer
// body than it sends, or send its body a byte at a time. Runs on the test
// thread's event loop; wait with QTest::qWaitFor.

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace TestSupport {

class LoopbackHttpServer {
public:
    struct Reply {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "text/plain";
        bool drop = false; // the connection closes without an answer
        QByteArray headers = {};       // more header lines, each ending "\r\n"
        qsizetype announcedLength = -1; // the Content-Length sent; -1: the body's
        int trickleMs = 0;             // the body sent a byte at a time, this far apart
    };
    using Answer = std::function<Reply(const QByteArray& target)>;

    explicit LoopbackHttpServer(Answer answer) : m_answer(std::move(answer))
    {
        QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                serve(socket);
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    std::string address() const { return "http://127.0.0.1:" + std::to_string(m_server.serverPort()); }
    // Every request's target, in order ("/cgi-bin/qzlist.cgi?PIN=...").
    std::vector<std::string> targets;
    // Every request's method and body, in the same order.
    std::vector<std::string> methods;
    std::vector<std::string> bodies;

private:
    void serve(QTcpSocket* socket)
    {
        auto received = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
            *received += socket->readAll();
            const qsizetype end = received->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            // The body, when the head announces one, comes whole first.
            qsizetype length = 0;
            for (const QByteArray& field : received->left(end).split('\n'))
                if (field.toLower().startsWith("content-length:"))
                    length = field.mid(15).trimmed().toLongLong();
            if (received->size() < end + 4 + length)
                return;
            const QByteArray line = received->left(received->indexOf("\r\n"));
            const QByteArray body = received->mid(end + 4, length);
            received->clear();
            const QList<QByteArray> words = line.split(' ');
            const QByteArray target = words.size() >= 2 ? words[1] : QByteArray();
            targets.push_back(target.toStdString());
            methods.push_back(words.value(0).toStdString());
            bodies.push_back(body.toStdString());
            const Reply reply = m_answer(target);
            if (reply.drop) {
                socket->abort();
                return;
            }
            const qsizetype announced = reply.announcedLength >= 0 ? reply.announcedLength : reply.body.size();
            socket->write("HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\nContent-Type: " + reply.contentType +
                          "\r\nContent-Length: " + QByteArray::number(announced) + "\r\n" + reply.headers +
                          "Connection: close\r\n\r\n");
            if (reply.trickleMs <= 0) {
                socket->write(reply.body);
                socket->flush();
                socket->disconnectFromHost();
                return;
            }
            // A byte at a time, until the body is sent or the client has gone.
            auto* timer = new QTimer(socket);
            auto sent = std::make_shared<qsizetype>(0);
            QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, sent, body = reply.body] {
                if (*sent >= body.size() || socket->state() != QAbstractSocket::ConnectedState) {
                    timer->stop();
                    socket->disconnectFromHost();
                    return;
                }
                socket->write(body.mid((*sent)++, 1));
                socket->flush();
            });
            timer->start(reply.trickleMs);
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    Answer m_answer;
    QTcpServer m_server;
};

} // namespace TestSupport
