// One program per user: a later start hands its path to the running one
// over a socket only the user can reach, and the running program opens the
// paths one after another.

#include "app/InstanceChannel.h"

#include "activity/engine/Activity.h"
#include "framework/bridge/BridgeForwards.h"
#include "hub/HeadlessSetUp.h"
#include "tests/support/OutsideTool.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/TestPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace {

struct Channels : ::testing::Test {
    QString folder = QString::fromStdString(TestSupport::MakeTemporaryFolder("melvane-instance"));
    QString song = folder + "song.mv4";
    std::vector<QString> requests;

    Channels()
    {
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        std::ofstream(song.toStdString()) << "song";
    }
    ~Channels() override { QDir(folder).removeRecursively(); }

    void Listen(InstanceChannel& channel)
    {
        channel.onRequest = [this](const QString& path) { requests.push_back(path); };
    }
    // Pumps the event loop until `done`, or half a minute passed: a second
    // program starting on a busy machine can take several seconds.
    static bool PumpUntil(const std::function<bool()>& done)
    {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }
    // Sends raw bytes to the channel as a client would, and waits until the
    // channel ended the connection (it does for every complete or too long
    // message); a client that stops early ends it itself.
    void SendRaw(const InstanceChannel& channel, const QByteArray& bytes, bool channelEnds = true)
    {
        QLocalSocket socket;
        socket.connectToServer(channel.socketPath());
        ASSERT_TRUE(socket.waitForConnected(1000));
        socket.write(bytes);
        socket.flush();
        if (channelEnds) {
            EXPECT_TRUE(PumpUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; }));
        } else {
            socket.disconnectFromServer();
            QCoreApplication::processEvents();
        }
    }
};

} // namespace

TEST_F(Channels, TheFirstStartListensOnASocketOnlyItsUserReaches)
{
    InstanceChannel first(folder);
    ASSERT_TRUE(first.becomePrimary());
    const QFileInfo socket(first.socketPath());
    EXPECT_TRUE(socket.exists());
    EXPECT_EQ(socket.permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                                      QFileDevice::WriteOther),
              QFileDevice::Permissions());
    EXPECT_TRUE(first.socketPath().startsWith(folder));
}

TEST_F(Channels, TwoStartsAtOnceMakeOnePrimaryAndTheOtherSendsItsPath)
{
    InstanceChannel first(folder);
    InstanceChannel second(folder);
    Listen(first);
    ASSERT_TRUE(first.becomePrimary());
    EXPECT_FALSE(second.becomePrimary()) << "the lock is held";
    EXPECT_TRUE(second.sendToPrimary(song));
    ASSERT_TRUE(PumpUntil([&] { return !requests.empty(); }));
    EXPECT_EQ(requests, std::vector<QString>{QFileInfo(song).absoluteFilePath()});
    // Without a path the running program only comes to the front.
    EXPECT_TRUE(second.sendToPrimary(QString()));
    ASSERT_TRUE(PumpUntil([&] { return requests.size() == 2; }));
    EXPECT_EQ(requests.back(), QString());
}

TEST_F(Channels, AStaleSocketIsReplaced)
{
    // What a program that died left behind: the socket file, no listener.
    InstanceChannel probe(folder);
    std::ofstream(probe.socketPath().toStdString()) << "stale";
    InstanceChannel first(folder);
    Listen(first);
    ASSERT_TRUE(first.becomePrimary());
    InstanceChannel later(folder);
    EXPECT_TRUE(later.sendToPrimary(song));
    EXPECT_TRUE(PumpUntil([&] { return !requests.empty(); }));
}

TEST_F(Channels, NoProgramListeningMeansTheStartRunsAlone)
{
    InstanceChannel alone(folder);
    EXPECT_FALSE(alone.sendToPrimary(song, 300));
    EXPECT_FALSE(InstanceChannel(folder + "missing/").becomePrimary());
}

TEST_F(Channels, OnlyAnExistingRegularFileGivenInFullIsTaken)
{
    InstanceChannel first(folder);
    Listen(first);
    ASSERT_TRUE(first.becomePrimary());
    const struct {
        const char* name;
        QByteArray bytes;
        bool channelEnds;
    } rows[] = {
        {"a missing file", (folder + "gone.mv4\n").toUtf8(), true},
        {"a folder", (folder + "\n").toUtf8(), true},
        {"a relative path", QByteArray("song.mv4\n"), true},
        {"no line end: never complete", song.toUtf8(), false},
        {"longer than 4 KiB", QByteArray(5000, 'a') + '\n', true},
        {"a long path past 4 KiB", (folder + QString(4200, 'b') + "\n").toUtf8(), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SendRaw(first, row.bytes, row.channelEnds);
        EXPECT_TRUE(requests.empty());
    }
    // The channel still serves a good request after them.
    SendRaw(first, (song + "\n").toUtf8());
    ASSERT_TRUE(PumpUntil([&] { return !requests.empty(); }));
    EXPECT_EQ(requests, std::vector<QString>{song});
}

TEST_F(Channels, ASecondProgramStartedWithAPathHandsItOverAndEnds)
{
    const QString program = QString::fromStdString(TestSupport::BinaryDir() + "/melvane");
    if (!QFileInfo(program).isExecutable())
        GTEST_SKIP() << "the program is not built";
    InstanceChannel first(folder);
    Listen(first);
    ASSERT_TRUE(first.becomePrimary());
    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", folder);
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    second.setProcessEnvironment(environment);
    // Given relative to its own folder: the running program gets it in full.
    second.setWorkingDirectory(folder);
    second.start(program, {"song.mv4"});
    ASSERT_TRUE(PumpUntil([&] { return second.state() == QProcess::NotRunning; }));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_TRUE(PumpUntil([&] { return !requests.empty(); }));
    EXPECT_EQ(requests, std::vector<QString>{QFileInfo(song).absoluteFilePath()});
}

namespace {

// Sets DISPLAY and WAYLAND_DISPLAY (empty: unset) for one scope.
struct ScopedDisplay {
    QByteArray oldX11 = qgetenv("DISPLAY");
    QByteArray oldWayland = qgetenv("WAYLAND_DISPLAY");
    bool hadX11 = qEnvironmentVariableIsSet("DISPLAY");
    bool hadWayland = qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
    ScopedDisplay(const char* x11, const char* wayland)
    {
        Set("DISPLAY", x11);
        Set("WAYLAND_DISPLAY", wayland);
    }
    ~ScopedDisplay()
    {
        Set("DISPLAY", hadX11 ? oldX11.constData() : "");
        Set("WAYLAND_DISPLAY", hadWayland ? oldWayland.constData() : "");
    }
    static void Set(const char* name, const char* value)
    {
        if (*value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
};

} // namespace

TEST_F(Channels, EachDisplayHasAChannelOfItsOwnAndEveryStartOnOneDisplayFindsTheSame)
{
    struct Pair {
        const char* x11a;
        const char* waylanda;
        const char* x11b;
        const char* waylandb;
        bool same;
    } pairs[] = {
        {":0", "", ":0", "", true},
        {":0", "", ":0.0", "", true}, // the first screen of display :0 is display :0
        {"localhost:10.0", "", "localhost:10", "", true},
        {"", "wayland-0", "", "wayland-0", true},
        {":0", "wayland-0", ":0", "wayland-0", true},
        {":0", "", ":1", "", false},
        {":1", "", "otherhost:1", "", false},
        {":0", "", ":0.1", "", false},
        {"", "wayland-0", "", "wayland-1", false},
        {":0", "wayland-0", ":0", "wayland-1", false},
        {":0", "", "", "", false},
        {"/tmp/launch-a/org.xquartz:0", "", "/tmp/launch-b/org.xquartz:0", "", false},
    };
    for (const Pair& pair : pairs) {
        const std::string label =
            std::string(pair.x11a) + "|" + pair.waylanda + " and " + pair.x11b + "|" + pair.waylandb;
        QString socketA, lockA, socketB, lockB;
        {
            ScopedDisplay display(pair.x11a, pair.waylanda);
            InstanceChannel channel(folder);
            socketA = channel.socketPath();
            lockA = channel.lockPath();
        }
        {
            ScopedDisplay display(pair.x11b, pair.waylandb);
            InstanceChannel channel(folder);
            socketB = channel.socketPath();
            lockB = channel.lockPath();
        }
        EXPECT_EQ(socketA == socketB, pair.same) << label << ": " << socketA.toStdString();
        EXPECT_EQ(lockA == lockB, pair.same) << label;
        // Each is a file right in the user's folder.
        for (const QString& path : {socketA, socketB, lockA, lockB})
            EXPECT_EQ(QDir::cleanPath(QFileInfo(path).absolutePath()), QDir::cleanPath(folder)) << label;
    }

    // A start on display :1 while a program runs on :0 becomes a program of
    // its own; a second start on :1 hands its path to that one.
    std::unique_ptr<InstanceChannel> onZero, onOne;
    {
        ScopedDisplay display(":0", "");
        onZero = std::make_unique<InstanceChannel>(folder);
        ASSERT_TRUE(onZero->becomePrimary());
    }
    std::vector<QString> onZeroRequests;
    onZero->onRequest = [&](const QString& path) { onZeroRequests.push_back(path); };
    ScopedDisplay display(":1", "");
    onOne = std::make_unique<InstanceChannel>(folder);
    Listen(*onOne);
    EXPECT_TRUE(onOne->becomePrimary());
    InstanceChannel later(folder);
    ASSERT_FALSE(later.becomePrimary());
    ASSERT_TRUE(later.sendToPrimary(song));
    ASSERT_TRUE(PumpUntil([&] { return !requests.empty(); }));
    EXPECT_EQ(requests, std::vector<QString>{song});
    EXPECT_TRUE(onZeroRequests.empty());
}

TEST(OpenRequests, PathsOpenOneAfterAnotherEachWithItsOpenTask)
{
    TestSupport::RecordingHub bridge;
    // A main queue too: the open task's timer ticks at once on its worker,
    // which without one would run the task there, beside this thread.
    HeadlessSetUp headless{bridge};
    CantavoCore::Activity activity;
    bridge.SetCurrentActivity(&activity);
    OpenRequests requests;
    requests.request("/songs/first.mv4");
    requests.request("/songs/second.mv4");
    EXPECT_EQ(::GetSongToOpen(), "/songs/first.mv4");
    EXPECT_EQ(activity.timers.pendingTasks, std::vector<uint32_t>{CantavoCore::Activity::kTaskOpenFromFinder});
    EXPECT_EQ(requests.waiting(), 1u);
    // Not before the activity took the first.
    requests.handOn();
    EXPECT_EQ(::GetSongToOpen(), "/songs/first.mv4");
    activity.timers.pendingTasks.clear();
    ::SetSongToOpen(std::string());
    requests.handOn();
    EXPECT_EQ(::GetSongToOpen(), "/songs/second.mv4");
    EXPECT_EQ(activity.timers.pendingTasks, std::vector<uint32_t>{CantavoCore::Activity::kTaskOpenFromFinder});
    EXPECT_EQ(requests.waiting(), 0u);
    // During the launch, before an activity exists, only the path is kept.
    bridge.SetCurrentActivity(nullptr);
    ::SetSongToOpen(std::string());
    requests.request("/songs/third.mv4");
    EXPECT_EQ(::GetSongToOpen(), "/songs/third.mv4");
    activity.timers.pendingTasks.clear();
    ::SetSongToOpen(std::string());
    activity.Stop();
}
