// The RealtimeKit request as the desktop's service receives it: a stand-in
// service on a private bus, put in the place of the system bus.

#include "platform/dispatch/RealTime.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

// Answers MakeThreadRealtime as the real service does: it moves the named
// thread into the round-robin class itself (this works when the test runs
// as root; elsewhere the call is still recorded and answered).
class StandInKit : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() != QLatin1String("org.freedesktop.RealtimeKit1") ||
            message.member() != QLatin1String("MakeThreadRealtime") || message.arguments().size() != 2)
            return false;
        thread = message.arguments()[0].toULongLong();
        priority = message.arguments()[1].toUInt();
        sched_param param{};
        param.sched_priority = static_cast<int>(priority);
        sched_setscheduler(static_cast<pid_t>(thread), SCHED_RR | SCHED_RESET_ON_FORK, &param);
        connection.send(message.createReply());
        ++calls;
        return true;
    }
    std::atomic<qulonglong> thread{0};
    std::atomic<unsigned> priority{0};
    std::atomic<int> calls{0};
};

// A stand-in system bus for the whole process. The process opens its system
// bus once and keeps it, so the stand-in is started before the first test,
// whichever runs first, and serves every repetition; the daemon ends with
// the process.
class StandInSystemBus : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (s_daemon)
            return;
        const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (program.isEmpty())
            return;
        s_daemon = new QProcess; // lives as long as the process
        s_daemon->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        s_daemon->start(program, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                  QStringLiteral("--print-address")});
        if (!s_daemon->waitForReadyRead(5000))
            return;
        s_address = s_daemon->readLine().trimmed();
        if (!s_address.isEmpty())
            qputenv("DBUS_SYSTEM_BUS_ADDRESS", s_address);
    }

    static inline QProcess* s_daemon = nullptr;
    static inline QByteArray s_address;
};

[[maybe_unused]] const ::testing::Environment* const g_standInBus =
    ::testing::AddGlobalTestEnvironment(new StandInSystemBus);

// Runs work on a new thread while the main thread serves the bus.
template <typename Work>
void RunServing(Work work)
{
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
}

} // namespace

TEST(RealtimeKit, AsksTheServiceForTheCallingThreadAndLimitsRealTimeCpu)
{
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    const QByteArray address = StandInSystemBus::s_address;
    ASSERT_FALSE(address.isEmpty()) << "the stand-in bus did not start";
    // An earlier run in this process left the service refused at its end.
    Platform::ForgetRealtimeKitRefusal();

    QDBusConnection service = QDBusConnection::connectToBus(QString::fromLatin1(address), QStringLiteral("kit"));
    ASSERT_TRUE(service.isConnected());
    StandInKit kit;
    ASSERT_TRUE(service.registerVirtualObject(QStringLiteral("/org/freedesktop/RealtimeKit1"), &kit));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.RealtimeKit1")));

    pid_t asker = 0;
    bool granted = false, realTime = false;
    RunServing([&] {
        asker = gettid();
        granted = Platform::AskRealtimeKit();
        realTime = Platform::InRealTimeClass();
        Platform::LeaveRealTimeClass();
    });
    EXPECT_EQ(kit.calls, 1);
    EXPECT_EQ(kit.thread, static_cast<qulonglong>(asker));
    EXPECT_EQ(kit.priority, 10u);
    // The answer is what the thread's class became, not the reply alone.
    EXPECT_EQ(granted, realTime);
    if (geteuid() == 0) {
        EXPECT_TRUE(granted);
    }
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_RTTIME, &limit), 0);
    EXPECT_LE(limit.rlim_max, 200'000u);

    // Once the service is gone, the request fails and is not made again.
    service.unregisterService(QStringLiteral("org.freedesktop.RealtimeKit1"));
    RunServing([&] { granted = Platform::AskRealtimeKit(); });
    EXPECT_FALSE(granted);
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.RealtimeKit1")));
    RunServing([&] { granted = Platform::AskRealtimeKit(); });
    EXPECT_FALSE(granted);
    EXPECT_EQ(kit.calls, 1);

    QDBusConnection::disconnectFromBus(QStringLiteral("kit"));
    Platform::ForgetRealtimeKitRefusal();
}
