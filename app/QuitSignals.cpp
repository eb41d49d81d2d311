#include "app/QuitSignals.h"

#include <iostream>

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

QuitSignals::QuitSignals (std::function<void()> onQuit, std::function<int()> endRun)
    : onQuitSignal (std::move (onQuit)), endRunNow (std::move (endRun))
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
#elif JUCE_WINDOWS
    #include "app/ProcessExit.h"

    #include <atomic>
    #include <mutex>
    #include <utility>
    #include <windows.h>

namespace
{
// Windows calls the console handler on threads of its own, which may come
// while the message thread makes or destroys the instance.
std::mutex listenerLock;
QuitSignals* listener = nullptr; // guarded by listenerLock
bool quitHandedOver = false; // guarded by listenerLock
bool quitTaken = false; // guarded by listenerLock

// An event that came before any instance listened, as a blocked signal
// waits on Linux: the first instance takes it.
std::atomic<bool> quitBeforeListening { false };

HANDLE heldEventsRelease()
{
    // Never closed: a held handler may wait on it until the process ends.
    static const HANDLE release = CreateEventW (nullptr, TRUE, FALSE, nullptr);
    return release;
}

BOOL WINAPI onConsoleEvent (DWORD event) { return QuitSignals::takeConsoleEvent (event); }

BOOL WINAPI holdEventBeforeListening (DWORD event)
{
    quitBeforeListening = true;

    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)
        return TRUE;

    // The process ends under this wait, with its run's status if that comes first.
    WaitForSingleObject (heldEventsRelease(), INFINITE);
    return TRUE;
}

/** Hands the quit to the message thread, once; listenerLock held. */
void handOverQuit()
{
    if (quitHandedOver || listener == nullptr)
        return;

    quitHandedOver = true;
    juce::MessageManager::callAsync (
        [self = listener]
        {
            std::unique_lock guard (listenerLock);
            const bool stillListening = listener == self;
            guard.unlock();

            // Unless a start took it first (takePending).
            if (stillListening)
                self->takePending();
        });
}

const wchar_t* const sessionWindowClassName = L"NimboSwUpdaterSessionEndWatch";

LRESULT CALLBACK sessionWindowProc (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Once WM_ENDSESSION (TRUE) has been answered, Windows may end the
    // process at any moment, long before the message loop would get to the
    // shutdown: the run's record must be complete before the answer.
    if (message == WM_ENDSESSION && wParam == TRUE)
    {
        if (auto* endRunNow = reinterpret_cast<std::function<int()>*> (GetWindowLongPtrW (window, GWLP_USERDATA)))
        {
            // No destructors: a worker thread may be stuck in a driver call.
            ProcessExit::now ((*endRunNow)());
        }
    }

    return DefWindowProcW (window, message, wParam, lParam);
}

ATOM registerSessionWindowClass()
{
    WNDCLASSEXW windowClass {};
    windowClass.cbSize = sizeof (windowClass);
    windowClass.lpfnWndProc = sessionWindowProc;
    windowClass.hInstance = GetModuleHandleW (nullptr);
    windowClass.lpszClassName = sessionWindowClassName;
    return RegisterClassExW (&windowClass);
}
} // namespace

void QuitSignals::blockInThisAndLaterThreads()
{
    // Registered first, so that it is called last: only while no instance
    // listens. A Ctrl+C while the program starts or ends must not end it
    // with no outcome line.
    [[maybe_unused]] static const bool held = SetConsoleCtrlHandler (holdEventBeforeListening, TRUE) != FALSE;
}

QuitSignals::QuitSignals (std::function<void()> onQuit, std::function<int()> endRun)
    : onQuitSignal (std::move (onQuit)), endRunNow (std::move (endRun))
{
    {
        const std::scoped_lock lock (listenerLock);
        listener = this;
        quitHandedOver = false;
        quitTaken = false;
        ResetEvent (heldEventsRelease());

        if (quitBeforeListening.exchange (false))
            handOverQuit();
    }

    if (! SetConsoleCtrlHandler (onConsoleEvent, TRUE))
    {
        problem = "Windows refused a console handler (error " + juce::String ((int) GetLastError()) + ")";
        return;
    }

    // Once for the process, which keeps it to its end.
    static const bool registered = registerSessionWindowClass() != 0;

    if (! registered || endRunNow == nullptr)
        return;

    // Console handlers hear nothing of the session's end in a process that
    // has windows; every top-level window does, and a message-only one
    // would not. Never shown, and a tool window in case anything shows it.
    auto* window = CreateWindowExW (WS_EX_TOOLWINDOW, sessionWindowClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                    nullptr, GetModuleHandleW (nullptr), nullptr);

    if (window != nullptr)
        SetWindowLongPtrW (window, GWLP_USERDATA, reinterpret_cast<LONG_PTR> (&endRunNow));

    sessionWindow = window;
}

QuitSignals::~QuitSignals()
{
    if (sessionWindow != nullptr)
        DestroyWindow (static_cast<HWND> (sessionWindow));

    SetConsoleCtrlHandler (onConsoleEvent, FALSE);

    const std::scoped_lock lock (listenerLock);
    listener = nullptr;
}

int QuitSignals::takeConsoleEvent (unsigned long event)
{
    {
        const std::scoped_lock lock (listenerLock);

        if (listener == nullptr)
            return FALSE;

        // However many come, and from however many threads, the program
        // ends once.
        handOverQuit();
    }

    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)
        return TRUE;

    // A console that closes (or a session that ends) takes the process
    // with it as soon as this returns, with a status that is not the run's:
    // the program's own shutdown must end it first.
    WaitForSingleObject (heldEventsRelease(), INFINITE);
    return TRUE;
}

void QuitSignals::releaseHeldConsoleEvents() { SetEvent (heldEventsRelease()); }

bool QuitSignals::takePending()
{
    {
        const std::scoped_lock lock (listenerLock);

        if (listener != this || ! quitHandedOver)
            return false;

        // Taken already: the quit has been asked.
        if (std::exchange (quitTaken, true))
            return true;
    }

    onQuitSignal();
    return true;
}

bool QuitSignals::takeSignal() { return takePending(); }
#else
void QuitSignals::blockInThisAndLaterThreads()
{
    // Registered first, so that it is called last: only while no instance
    // listens. A Ctrl+C while the program starts or ends must not end it
    // with no outcome line.
    [[maybe_unused]] static const bool held = SetConsoleCtrlHandler (holdEventBeforeListening, TRUE) != FALSE;
}

QuitSignals::QuitSignals (std::function<void()> onQuit, std::function<int()> endRun)
    : onQuitSignal (std::move (onQuit)), endRunNow (std::move (endRun))
{
}

QuitSignals::~QuitSignals() = default;

bool QuitSignals::takePending() { return false; }

bool QuitSignals::takeSignal() { return false; }
#endif

ExitStatus QuitSignals::refuseDeafStart (const juce::String& problem)
{
#if JUCE_WINDOWS
    const char* const quitRequests = "Ctrl+C and the console's closing";
#else
    const char* const quitRequests = "SIGINT, SIGTERM and SIGHUP";
#endif
    std::cerr << "NimboSwUpdater: cannot hear " << quitRequests << " (" << problem.toStdString()
              << "), so it did nothing." << std::endl;
    return ExitStatus::tooFewDescriptors;
}
