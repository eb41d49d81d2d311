/*
 * Checks the single-instance lock by building locks whose names are unique to this test process
 * and reading their state. A second lock of a held name reports heldElsewhere with no problem text
 * and leaves the first holding it, and a released name can be taken again. The second test spawns
 * a child while the lock is held, then polls until a fresh lock can take the name.
 */
#include "app/SingleInstanceLock.h"

#include <gtest/gtest.h>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
using State = SingleInstanceLock::State;

// Of this process alone: an updater, or another test run, may hold its own.
juce::String testLockName (const char* what)
{
    // The process id keeps a concurrent test run from contending for the same lock.
    return "NimboTests " + juce::String (what) + " " + juce::String ((int) getpid());
}
} // namespace

TEST (SingleInstanceLock, OneHolderAtATimeAndFreeAgainOnceItGoes)
{
    const auto name = testLockName ("holders");
    auto first = std::make_unique<SingleInstanceLock> (name);
    ASSERT_EQ (first->getState(), State::taken) << first->getProblem();

    {
        const SingleInstanceLock second (name);
        EXPECT_EQ (second.getState(), State::heldElsewhere);
        EXPECT_TRUE (second.getProblem().isEmpty());
    }

    EXPECT_EQ (first->getState(), State::taken) << "a refused second one leaves the first holding it";
    // The temporary is destroyed at the end of the statement, so it holds its own name no longer
    // than the check.
    EXPECT_EQ (SingleInstanceLock (testLockName ("other")).getState(), State::taken) << "another name is another lock";

    first.reset();
    EXPECT_EQ (SingleInstanceLock (name).getState(), State::taken);
}

TEST (SingleInstanceLock, AProgramStartedByTheHolderDoesNotKeepIt)
{
    const auto name = testLockName ("child");
    auto holder = std::make_unique<SingleInstanceLock> (name);
    ASSERT_EQ (holder->getState(), State::taken) << holder->getProblem();

    pid_t child = 0;
    char sleepName[] = "sleep";
    char seconds[] = "60";
    char* arguments[] = { sleepName, seconds, nullptr };
    ASSERT_EQ (posix_spawnp (&child, "sleep", nullptr, nullptr, arguments, environ), 0);

    holder.reset();

    // The child shuts its close-on-exec descriptors a moment after the
    // spawn has returned; one that inherited the lock holds it for 60 s.
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    // Each try builds and destroys a temporary lock, so a try that finds the name taken frees it
    // again for the next; tries repeat for up to 5 s.
    auto state = SingleInstanceLock (name).getState();

    while (state != State::taken && juce::Time::getMillisecondCounter() < deadline)
    {
        juce::Thread::yield();
        state = SingleInstanceLock (name).getState();
    }

    EXPECT_EQ (state, State::taken) << "the child still holds it";

    // The child sleeps for 60 s, so it is killed and reaped here rather than left running.
    kill (child, SIGKILL);
    waitpid (child, nullptr, 0);
}
