#pragma once
// One program per user and display: the first start holds a lock file and listens on a
// local socket in the user's runtime folder (mode 0700, so no other user can
// take the socket or read the paths sent over it); a later start sends its
// file path there, made absolute, and exits. The running program opens the
// path, or only raises its window when none came. A start on another
// display (another X display or Wayland session of the same user) finds no
// program there and opens its own window.

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>

class InstanceChannel : public QObject {
public:
    // The longest message taken: a path, with room to spare.
    static constexpr int kMaxMessageBytes = 4096;

    // In the folder given (the user's runtime folder when empty).
    explicit InstanceChannel(const QString& folder = QString());
    ~InstanceChannel() override;

    // Takes the lock and listens, removing a socket a dead program left.
    // False when another start holds the lock (or the folder is unusable).
    bool becomePrimary();
    // Sends the path (empty: only raise) to the program holding the lock,
    // waiting up to the timeout for it to listen. False when none answered.
    bool sendToPrimary(const QString& path, int timeoutMs = 3000);

    QString socketPath() const { return m_folder + "/" + m_name; }
    QString lockPath() const { return m_folder + "/" + m_name + QStringLiteral(".lock"); }

    // The channel's name for the display the environment names (DISPLAY,
    // and WAYLAND_DISPLAY when set): one name per display, the same for
    // every start on it.
    static QString NameForDisplay();

    // Called with an existing regular file's absolute path; with an empty
    // path when a start brought none.
    std::function<void(const QString& path)> onRequest;

private:
    void accept();

    QString m_folder;
    QString m_name;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer m_server;
};

// The program's open requests, one after another: the hub holds one file
// to open at a time and the activity takes one open task at a time, so a
// request waits until the one before was taken.
class OpenRequests : public QObject {
public:
    OpenRequests();
    // Keeps the path; the running activity opens it when its turn comes.
    void request(const QString& path);
    size_t waiting() const { return m_waiting.size(); }
    // Hands the next path on when the hub holds none (the timer calls it).
    void handOn();

private:
    std::deque<QString> m_waiting;
    QTimer m_timer;
};
