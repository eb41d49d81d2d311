// The quit signals when no descriptor can be had for them: said, never
// silently deaf.
#include "app/QuitSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

TEST (QuitSignals, SaysWhyWhenNoDescriptorIsLeftForThem)
{
    rlimit saved {};
    ASSERT_EQ (getrlimit (RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    // Only the soft limit is lowered, capped at 256, so the loop below fills few descriptors: a
    // soft limit of 1024 becomes 256, one of 100 stays 100.
    low.rlim_cur = std::min<rlim_t> (saved.rlim_cur, 256);
    ASSERT_EQ (setrlimit (RLIMIT_NOFILE, &low), 0);

    std::vector<int> taken;

    // Duplicates stderr until fcntl fails, so every descriptor number under the limit is in use
    // when QuitSignals is built.
    for (int descriptor; (descriptor = fcntl (STDERR_FILENO, F_DUPFD_CLOEXEC, 0)) >= 0;)
        taken.push_back (descriptor);

    const QuitSignals signals ([] {}, [] { return 0; });

    for (const int descriptor : taken)
        ::close (descriptor);

    // The full limit is restored before the check, so later tests do not run under it.
    setrlimit (RLIMIT_NOFILE, &saved);
    EXPECT_TRUE (signals.getProblem().contains ("Too many open files")) << signals.getProblem();
}
