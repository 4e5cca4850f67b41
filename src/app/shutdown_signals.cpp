#include "app/shutdown_signals.h"

#include <QCoreApplication>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <unistd.h>
#endif

namespace tessaravolt::app {

#ifdef Q_OS_UNIX

namespace {

constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};

// What a signal does now. A handler may run on any thread, so the stage changes only by
// compare-and-swap: a handler that ends the process and the start-up that goes on to take the lock
// can never both win.
enum Stage : int {
    kEndAtOnce, // no object: end the process now
    kQuitLoop,  // the object lives: wake its notifier on the GUI thread
    kWaking,    // a handler is writing the wake-up; the pipe stays open until it is done
    kEnding,    // a handler is ending the process
};
std::atomic<int> s_stage{kEndAtOnce};
std::atomic<int> s_writeEnd{-1};
std::atomic<bool> s_requested{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the handler may only use lock-free atomics");

std::array<struct sigaction, kSignals.size()> s_previous{};
std::array<bool, kSignals.size()> s_installed{};
// Signals the process was started with ignored: they are never taken in hand.
std::array<bool, kSignals.size()> s_leftIgnored{};

extern "C" void onShutdownSignal(int)
{
    const int savedErrno = errno;
    s_requested.store(true);
    int stage = kEndAtOnce;
    if (s_stage.compare_exchange_strong(stage, kEnding))
        ::_exit(0);
    // Another handler writing a wake-up already, or ending the process, does this one's work too.
    if (stage == kQuitLoop && s_stage.compare_exchange_strong(stage, kWaking)) {
        const char byte = 1;
        if (::write(s_writeEnd.load(), &byte, 1) < 0) {
            // A full pipe already holds a wake-up.
        }
        s_stage.store(kQuitLoop);
    }
    errno = savedErrno;
}

void restorePreviousHandlers()
{
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        if (s_installed[i])
            ::sigaction(kSignals[i], &s_previous[i], nullptr);
        s_installed[i] = false;
    }
}

} // namespace

struct ShutdownSignals::Handlers
{
    int pipe[2] = {-1, -1};
    QSocketNotifier* notifier = nullptr;
};

void ShutdownSignals::install()
{
    struct sigaction action
    {
    };
    action.sa_handler = onShutdownSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        if (s_installed[i] || s_leftIgnored[i])
            continue;
        // Whoever started us with the signal ignored (nohup, a background job of a shell without
        // job control) asked for it to be ignored: it stays so for the life of the process.
        struct sigaction current
        {
        };
        if (::sigaction(kSignals[i], nullptr, &current) != 0)
            continue;
        if (current.sa_handler == SIG_IGN) {
            s_leftIgnored[i] = true;
            continue;
        }
        s_installed[i] = ::sigaction(kSignals[i], &action, &s_previous[i]) == 0;
    }
}

ShutdownSignals::ShutdownSignals(QObject* parent)
    : QObject(parent)
    , m_handlers(std::make_unique<Handlers>())
{
    install();
    Handlers& h = *m_handlers;
    if (::pipe2(h.pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        // No way to reach the event loop: the signals do what they did before the handlers.
        h.pipe[0] = h.pipe[1] = -1;
        restorePreviousHandlers();
        return;
    }
    h.notifier = new QSocketNotifier(h.pipe[0], QSocketNotifier::Read, this);
    connect(h.notifier, &QSocketNotifier::activated, this, [this] {
        char buffer[16];
        while (::read(m_handlers->pipe[0], buffer, sizeof buffer) > 0) { }
        QCoreApplication::quit();
    });
    s_writeEnd.store(h.pipe[1]);
    // Fails only when a signal is ending the process already; requested() then says so.
    int stage = kEndAtOnce;
    s_stage.compare_exchange_strong(stage, kQuitLoop);
}

ShutdownSignals::~ShutdownSignals()
{
    for (;;) {
        int stage = kQuitLoop;
        if (s_stage.compare_exchange_strong(stage, kEndAtOnce) || stage != kWaking)
            break;
        // A handler on another thread is writing its wake-up: it is done in a moment.
        std::this_thread::yield();
    }
    Handlers& h = *m_handlers;
    s_writeEnd.store(-1);
    delete h.notifier;
    for (int fd : h.pipe) {
        if (fd >= 0)
            ::close(fd);
    }
}

bool ShutdownSignals::requested() const
{
    return s_requested.load();
}

#else

struct ShutdownSignals::Handlers
{
};

void ShutdownSignals::install() { }

ShutdownSignals::ShutdownSignals(QObject* parent)
    : QObject(parent)
{ }

ShutdownSignals::~ShutdownSignals() = default;

bool ShutdownSignals::requested() const
{
    return false;
}

#endif

} // namespace tessaravolt::app
