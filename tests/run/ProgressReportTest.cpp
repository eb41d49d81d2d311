/*
 * Checks ProgressReport against two steady uploads. The test feeds the report one message at a
 * time with a simulated clock and reads each line through the callback. Percent must never fall,
 * lines must be at least intervalMs apart after the first, and every tenth from 10 to 100 must
 * appear. The last line must report the whole size with nothing left.
 */
#include "run/ProgressReport.h"

#include <gtest/gtest.h>

#include <set>

// Uploads at a steady pace as the worker reports them: the built-in image's
// and a slow pedal's.
TEST (ProgressReport, ALineAtEveryTenthAndBetweenThemAQuarterOfASecondApart)
{
    struct Pace
    {
        int messages, bytesEach;
        double msEach;
    };

    // Worked: 495 messages of 597 bytes at 15 ms each is 295515 bytes over 7425 ms; 60 of 599 at
    // 100 ms is 35940 bytes over 6000 ms.
    for (const auto& pace : { Pace { 495, 597, 15.0 }, Pace { 60, 599, 100.0 } })
    {
        const auto [messages, bytesEach, msEach] = pace;
        const auto size = (juce::int64) messages * bytesEach;
        const auto context = juce::String (messages) + " messages, " + juce::String (msEach) + " ms each";
        double nowMs = 1000.0, lastMs = 0.0;
        int lastPercent = 0, lines = 0;
        juce::String lastLine;
        std::set<int> tenths;

        ProgressReport report (
            [&] (const juce::String& line)
            {
                const auto percent = line.fromFirstOccurrenceOf ("percent=", false, false).getIntValue();
                EXPECT_GE (percent, lastPercent) << context << ": " << line;

                // lines++ counts every line, and only the first is exempt from the spacing rule.
                EXPECT_TRUE (lines++ == 0 || nowMs - lastMs >= ProgressReport::intervalMs) << context << ": " << line;

                if (percent % 10 == 0)
                    tenths.insert (percent);

                lastPercent = percent;
                lastMs = nowMs;
                lastLine = line;
            });
        report.begin (size, nowMs);

        for (int m = 1; m <= messages; ++m)
        {
            nowMs += msEach;
            // The clock advances before each message, and the byte count is cumulative: message m
            // has sent m * bytesEach.
            report.messageSent ((juce::uint32) m, (juce::uint64) (m * bytesEach), nowMs);
            report.flush();
        }

        EXPECT_EQ (lastLine, "NimboSwUpdater: progress percent=100 bytes=" + juce::String (size) + " size="
                                 + juce::String (size) + " messages=" + juce::String (messages) + " left_s=0.0")
            << context;
        EXPECT_EQ (tenths, (std::set<int> { 10, 20, 30, 40, 50, 60, 70, 80, 90, 100 })) << context;
        // At least 60% of the lines that the run's length divided by intervalMs would allow must
        // be written.
        EXPECT_GE (lines, (int) (messages * msEach / ProgressReport::intervalMs * 0.6)) << context;
    }
}
