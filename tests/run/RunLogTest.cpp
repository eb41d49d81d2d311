/*
 * Checks RunLog's file names and how it behaves when its folder cannot be made. Names come from
 * the start time in UTC, so sorting names sorts runs. A log whose folder is blocked by a plain
 * file must report one complaint, say the update goes on, and let every addMessage return.
 */
#include "run/RunLog.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

TEST (RunLog, IsNamedByItsStartInUtcSoThatNamesSortAsRunsBegan)
{
    // The Time arguments are UTC, and JUCE months count from 0, so month 11 appears as 12 in the
    // name.
    EXPECT_EQ (RunLog::fileNameFor (juce::Time (2026, 11, 14, 15, 20, 1, 7, false)), "2026-12-14T15-20-01.007Z.log");
    // A run just before midnight must sort before one at the next midnight.
    EXPECT_LT (RunLog::fileNameFor (juce::Time (2026, 8, 9, 23, 59, 59, 999, false)),
               RunLog::fileNameFor (juce::Time (2026, 9, 10, 0, 0, 0, 0, false)));
}

TEST (RunLog, ALogThatCannotBeMadeSaysSoOnceAndHoldsNothingUp)
{
    juce::TemporaryFile notAFolder;
    ASSERT_TRUE (notAFolder.getFile().create());
    juce::StringArray complaints;
    juce::CriticalSection lock;

    {
        // The folder would sit inside a regular file, so it cannot be created.
        RunLog log ({}, notAFolder.getFile().getChildFile ("logs"),
                    [&] (const juce::String& text)
                    {
                        // The complaint may come from a thread other than the test's, so the list
                        // is guarded.
                        const juce::ScopedLock held (lock);
                        complaints.add (text);
                    });

        for (int i = 1; i <= 100; ++i)
            log.addMessage ((juce::uint32) i, 599, juce::Time::getMillisecondCounterHiRes(), 15.0 * i);

        ASSERT_TRUE (pumpUntil ([&] { return log.hasFailed(); }));
        EXPECT_FALSE (log.isWritable());
    }

    // Checked after the log is destroyed: 100 messages still bring only one complaint.
    ASSERT_EQ (complaints.size(), 1);
    EXPECT_TRUE (complaints[0].startsWith ("NimboSwUpdater: the log " + notAFolder.getFile().getFullPathName()))
        << complaints[0];
    EXPECT_TRUE (complaints[0].endsWith ("; the update goes on without it")) << complaints[0];
}
