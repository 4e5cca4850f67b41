#pragma once

#include <QObject>

#include <memory>

namespace tessaravolt::app {

// Turns SIGTERM, SIGINT and SIGHUP (a service manager, Ctrl-C, the end of a session) into a clean
// end with status 0. Off Unix it does nothing.
//
// A signal that the process was started with ignored (nohup, a background job of a shell without
// job control) is left ignored for the life of the process: no handler is ever installed for it.
//
// The handlers are installed before the application is built and stay for the life of the
// process. While no ShutdownSignals object lives, a signal ends the process at once: before it
// exists nothing has been taken that needs undoing (the lock comes later), so a start held up by a
// display that does not answer ends promptly too. While the object lives (the whole time the lock
// is held) a signal quits the event loop instead, so the program ends through its normal shutdown:
// the engine, the lock and the link are closed in order and the lock file is removed. The lock is
// released before the object goes, so a signal after that can leave no stale lock.
class ShutdownSignals : public QObject
{
public:
    // Installs the handlers for the signals not ignored at the start; needs nothing of Qt, and
    // may be called again.
    static void install();

    // From now on a signal quits the event loop; one that comes before the loop runs waits for it.
    explicit ShutdownSignals(QObject* parent = nullptr);
    // From now on a signal ends the process at once again.
    ~ShutdownSignals() override;

    // A termination signal has come: the process is ending, or the event loop quits once it runs.
    bool requested() const;

private:
    struct Handlers;
    std::unique_ptr<Handlers> m_handlers;
};

} // namespace tessaravolt::app
