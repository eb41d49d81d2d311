#include "app/DescriptorCheck.h"

#if JUCE_LINUX || JUCE_BSD
    #include <fcntl.h>
    #include <sys/resource.h>
    #include <unistd.h>
    #include <vector>

juce::String DescriptorCheck::findProblem (int needed)
{
    // Taken for real, not counted: a limit says nothing about the holes
    // between the descriptors already open, nor about those above it.
    std::vector<int> taken;

    while ((int) taken.size() < needed)
    {
        const int descriptor = fcntl (STDERR_FILENO, F_DUPFD_CLOEXEC, 0);

        if (descriptor < 0)
            break;

        taken.push_back (descriptor);
    }

    for (const int descriptor : taken)
        ::close (descriptor);

    if ((int) taken.size() >= needed)
        return {};

    rlimit limit {};
    const auto limitText = getrlimit (RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                               ? " (ulimit -n " + juce::String ((juce::uint64) limit.rlim_cur) + ")"
                               : juce::String();

    return "only " + juce::String ((int) taken.size()) + " more files can be open at once" + limitText + " and "
           + juce::String (needed) + " are needed";
}
#else
juce::String DescriptorCheck::findProblem (int) { return {}; }
#endif
