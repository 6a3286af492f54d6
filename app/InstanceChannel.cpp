/*
 * One start of the program wins a lock file and serves a local socket; a later start connects to
 * that socket and writes a single path ended by a newline. Both sides build the lock and socket
 * names from the same environment variables, so they meet without passing anything else between
 * them. Incoming messages are parsed as bytes arrive and leave through onRequest. OpenRequests is
 * a separate queue that feeds paths to the song hub, retrying on a timer while the hub is
 * occupied.
 */
#include "app/InstanceChannel.h"

#include "activity/engine/Activity.h"
#include "framework/bridge/BridgeForwards.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QElapsedTimer>

namespace {

// ":0.0" is the display ":0"; a character that a file name cannot hold
// becomes "_".
QString DisplayPart(QString display)
{
    // Only screen 0 is cut off: "localhost:10.0" becomes "localhost:10", while ":0.1" stays a name
    // of its own.
    static const QRegularExpression firstScreen(QStringLiteral("^(.*:\\d+)\\.0$"));
    display.replace(firstScreen, QStringLiteral("\\1"));
    // A slash must not survive, since the result is joined to a folder: "/run/w-1" becomes
    // "_run_w-1".
    for (QChar& c : display)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != ':' && c != '.' && c != '-' && c != '_')
            c = '_';
    return display;
}

} // namespace

QString InstanceChannel::NameForDisplay()
{
    // With DISPLAY ":0.0" and WAYLAND_DISPLAY "wayland-0" the result is
    // "melvane-instance-x:0-wwayland-0"; with neither set it is the bare prefix.
    QString name = QStringLiteral("melvane-instance");
    const QString x11 = qEnvironmentVariable("DISPLAY");
    const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (!x11.isEmpty())
        name += "-x" + DisplayPart(x11);
    if (!wayland.isEmpty())
        name += "-w" + DisplayPart(wayland);
    return name;
}

InstanceChannel::InstanceChannel(const QString& folder)
    : m_folder(folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) : folder),
      m_name(NameForDisplay())
{
    // The access option takes effect when listening begins, so it has to be set before
    // becomePrimary() calls listen().
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(&m_server, &QLocalServer::newConnection, this, [this] { accept(); });
}

InstanceChannel::~InstanceChannel()
{
    m_server.close();
}

bool InstanceChannel::becomePrimary()
{
    if (m_folder.isEmpty() || !QDir(m_folder).exists())
        return false;
    m_lock = std::make_unique<QLockFile>(lockPath());
    // A lock whose program died is taken over.
    m_lock->setStaleLockTime(0);
    // Zero means one try without waiting. With the stale time also zero, age alone never makes a
    // lock stale, so a long-running program keeps its own.
    if (!m_lock->tryLock(0)) {
        m_lock.reset();
        return false;
    }
    // This must follow the lock: done earlier, it would delete the socket of a program that is
    // still running.
    QLocalServer::removeServer(socketPath());
    return m_server.listen(socketPath());
}

bool InstanceChannel::sendToPrimary(const QString& path, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    QLocalSocket socket;
    // The program holding the lock may still be on its way to listening.
    while (true) {
        // Each round allows 200 ms to connect and then pauses 50 ms. The timeout is checked only
        // after a failed try, so even a timeout of 0 gets one attempt.
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(200))
            break;
        if (waited.elapsed() >= timeoutMs)
            return false;
        QThread::msleep(50);
    }
    // The newline marks the end for the reader, so an empty path still travels as one byte.
    socket.write(path.toUtf8() + '\n');
    const bool sent = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return sent;
}

void InstanceChannel::accept()
{
    // One signal may stand for several pending connections, so the loop runs until none is left.
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        // Read as the bytes come, never waiting: a client that sends nothing holds up nothing.
        auto buffer = std::make_shared<QByteArray>();
        auto take = [this, socket, buffer] {
            buffer->append(socket->readAll());
            // The limit is checked before looking for the newline, so an overlong message is
            // dropped even when it is complete.
            if (buffer->size() > kMaxMessageBytes) {
                socket->abort();
                return;
            }
            const qsizetype end = buffer->indexOf('\n');
            if (end < 0)
                return;
            const QString path = QString::fromUtf8(buffer->left(end));
            buffer->clear();
            socket->disconnectFromServer();
            if (!onRequest)
                return;
            if (path.isEmpty()) {
                onRequest(QString());
                return;
            }
            const QFileInfo file(path);
            if (file.isAbsolute() && file.isFile())
                onRequest(file.absoluteFilePath());
        };
        QObject::connect(socket, &QLocalSocket::readyRead, socket, take);
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Bytes that arrived before readyRead was connected raise no new signal; this first call
        // picks them up.
        take();
    }
}

OpenRequests::OpenRequests()
{
    m_timer.setInterval(250);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { handOn(); });
}

void OpenRequests::request(const QString& path)
{
    m_waiting.push_back(path);
    handOn();
    // The timer runs only while something waits; a request that handOn() passed on at once never
    // starts it.
    if (!m_waiting.empty())
        m_timer.start();
}

void OpenRequests::handOn()
{
    // An empty queue stops the timer, while an occupied hub leaves it running so that the next
    // tick tries again.
    if (m_waiting.empty() || !::GetSongToOpen().empty()) {
        if (m_waiting.empty())
            m_timer.stop();
        return;
    }
    const QString path = m_waiting.front();
    m_waiting.pop_front();
    ::SetSongToOpen(path.toStdString());
    // The running activity opens it; during the launch the activity's first
    // song is made from it.
    if (CantavoCore::Activity* activity = ::GetCurrentActivity())
        activity->QueueTask(CantavoCore::Activity::kTaskOpenFromFinder);
    if (m_waiting.empty())
        m_timer.stop();
}
