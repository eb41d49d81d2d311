#include "app/QuitSignals.h"

#if JUCE_LINUX
    #include <cerrno>
    #include <csignal>
    #include <cstring>
    #include <sys/signalfd.h>
    #include <unistd.h>

namespace
{
sigset_t quitSignalSet()
{
    sigset_t set;
    sigemptyset (&set);
    sigaddset (&set, SIGINT);
    sigaddset (&set, SIGTERM);
    sigaddset (&set, SIGHUP);
    return set;
}
} // namespace

void QuitSignals::blockInThisAndLaterThreads()
{
    const auto set = quitSignalSet();
    pthread_sigmask (SIG_BLOCK, &set, nullptr);
}

QuitSignals::QuitSignals (std::function<void()> onQuit) : onQuitSignal (std::move (onQuit))
{
    const auto set = quitSignalSet();
    signalFd = signalfd (-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);

    if (signalFd < 0)
    {
        problem = "no descriptor for them: " + juce::String::fromUTF8 (std::strerror (errno));
        return;
    }

    juce::LinuxEventLoop::registerFdCallback (signalFd, [this] (int) { takeSignal(); });
}

bool QuitSignals::takePending() { return signalFd >= 0 && takeSignal(); }

QuitSignals::~QuitSignals()
{
    if (signalFd < 0)
        return;

    juce::LinuxEventLoop::unregisterFdCallback (signalFd);
    ::close (signalFd);
}

bool QuitSignals::takeSignal()
{
    signalfd_siginfo info;
    bool taken = false;

    while (::read (signalFd, &info, sizeof (info)) == (ssize_t) sizeof (info))
        taken = true;

    // However many came at once, the program ends once.
    if (taken)
        onQuitSignal();

    return taken;
}
#else
void QuitSignals::blockInThisAndLaterThreads() {}

QuitSignals::QuitSignals (std::function<void()> onQuit) : onQuitSignal (std::move (onQuit)) {}

QuitSignals::~QuitSignals() = default;

bool QuitSignals::takePending() { return false; }

bool QuitSignals::takeSignal() { return false; }
#endif
