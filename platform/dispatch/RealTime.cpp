#include "platform/dispatch/RealTime.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>

#include <atomic>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace Platform {

namespace {

// Low in the real-time range: above every normal thread, below the audio
// servers and the kernel's own real-time threads (and within RealtimeKit's
// default ceiling of 20).
constexpr int kRealTimePriority = 10;

// RealtimeKit grants the class only to a process whose real-time CPU time
// is limited, so that a runaway thread cannot lock the desktop up; a tick
// sleeps long before this (200 ms, the service's default ceiling).
constexpr rlim_t kRealTimeCpuLimitUs = 200'000;

// Once the service has said no (or is not there), it is not asked again.
std::atomic<bool> g_kitRefused{false};

bool SetFifo()
{
    sched_param param{};
    param.sched_priority = kRealTimePriority;
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

bool LimitRealTimeCpu()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_RTTIME, &limit) != 0)
        return false;
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max <= kRealTimeCpuLimitUs)
        return true;
    limit.rlim_cur = kRealTimeCpuLimitUs;
    limit.rlim_max = kRealTimeCpuLimitUs;
    return setrlimit(RLIMIT_RTTIME, &limit) == 0;
}

} // namespace

bool AskRealtimeKit()
{
    // The bus needs the program's application object; a bare test process
    // has none.
    if (g_kitRefused.load() || !QCoreApplication::instance())
        return false;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected() || !LimitRealTimeCpu()) {
        g_kitRefused.store(true);
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.RealtimeKit1"), QStringLiteral("/org/freedesktop/RealtimeKit1"),
        QStringLiteral("org.freedesktop.RealtimeKit1"), QStringLiteral("MakeThreadRealtime"));
    call << static_cast<qulonglong>(gettid()) << static_cast<uint>(kRealTimePriority);
    QDBusMessage reply = bus.call(call, QDBus::Block, 1000);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        g_kitRefused.store(true);
        return false;
    }
    return InRealTimeClass();
}

void ForgetRealtimeKitRefusal()
{
    g_kitRefused.store(false);
}

bool EnterRealTimeClass()
{
    return InRealTimeClass() || SetFifo() || AskRealtimeKit();
}

void LeaveRealTimeClass()
{
    sched_param param{};
    pthread_setschedparam(pthread_self(), SCHED_OTHER, &param);
}

bool InRealTimeClass()
{
    int policy = 0;
    sched_param param{};
    if (pthread_getschedparam(pthread_self(), &policy, &param) != 0)
        return false;
    // RealtimeKit hands out the round-robin form, marked not to be inherited.
    policy &= ~SCHED_RESET_ON_FORK;
    return policy == SCHED_FIFO || policy == SCHED_RR;
}

} // namespace Platform
