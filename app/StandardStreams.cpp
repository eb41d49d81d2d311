#include "app/StandardStreams.h"

#include <cerrno>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

namespace
{
bool isClosed (int descriptor) { return ::fcntl (descriptor, F_GETFD) == -1 && errno == EBADF; }

void openNullDevice (int descriptor)
{
    const int opened = ::open ("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);

    // open takes the lowest free number, which is this one only when the
    // descriptors below it are open.
    if (opened >= 0 && opened != descriptor)
    {
        ::dup2 (opened, descriptor);
        ::close (opened);
    }
}
} // namespace

StandardStreams::StandardStreams()
{
    for (const int descriptor : { STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO })
    {
        if (! isClosed (descriptor))
            continue;

        if (descriptor == STDOUT_FILENO)
            outputClosed = true;

        openNullDevice (descriptor);
    }
}
