#include "app/SingleInstanceLock.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

SingleInstanceLock::SingleInstanceLock (const juce::String& name)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;

    // The zero byte that starts sun_path puts the name in the abstract
    // namespace; the name is the bytes after it, without a terminator.
    const auto utf8 = name.toUTF8();
    const auto length = juce::jmin (std::strlen (utf8), sizeof (address.sun_path) - 1);
    jassert (length == std::strlen (utf8));
    std::memcpy (address.sun_path + 1, utf8.getAddress(), length);

    // Close-on-exec: a program the updater started must not keep holding
    // the lock after the updater has ended.
    socketHandle = socket (AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);

    if (socketHandle < 0)
    {
        problem = juce::String::fromUTF8 (std::strerror (errno));
        return;
    }

    if (bind (socketHandle, reinterpret_cast<const sockaddr*> (&address),
              (socklen_t) (offsetof (sockaddr_un, sun_path) + 1 + length))
        == 0)
    {
        state = State::taken;
        return;
    }

    const int error = errno;
    close (socketHandle);
    socketHandle = -1;

    if (error == EADDRINUSE)
        state = State::heldElsewhere;
    else
        problem = juce::String::fromUTF8 (std::strerror (error));
}

SingleInstanceLock::~SingleInstanceLock()
{
    if (socketHandle >= 0)
        close (socketHandle);
}
