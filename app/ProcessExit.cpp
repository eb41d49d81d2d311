#include "app/ProcessExit.h"

#include "run/StreamLineWriter.h"

#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
    #include <windows.h>
#endif

void ProcessExit::now (int status)
{
    if (! StreamLineWriter::isStuck (StreamLineWriter::Stream::out))
        std::fflush (stdout);

    if (! StreamLineWriter::isStuck (StreamLineWriter::Stream::err))
        std::fflush (stderr);

#if defined(_WIN32)
    // ExitProcess would still call every library's detach routine, which may
    // wait for a lock that the stuck thread holds inside the MIDI driver.
    TerminateProcess (GetCurrentProcess(), (UINT) status);
#endif
    std::_Exit (status);
}
