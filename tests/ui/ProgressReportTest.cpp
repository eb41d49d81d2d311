/*
 * Checks ProgressReport against three simulated upload paces, driving it with a fake millisecond
 * clock and capturing each reported line through its callback. Each line must be no lower in
 * percent than the one before, each tenth from 10 to 100 must appear, and the last line must
 * report the full size with nothing left. When a tenth takes longer than
 * ProgressReport::intervalMs, consecutive lines must be at least that far apart; otherwise only
 * tenths may be reported.
 */
#include "ui/ProgressReport.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace
{
struct Line
{
    double atMs;
    int percent;
    juce::String text;
};
} // namespace

// An upload at a steady pace, as the worker reports it message by message.
TEST (ProgressReport, ALineAtEveryTenthAndBetweenThemAQuarterOfASecondApart)
{
    struct Pace
    {
        int messages;
        int bytesEach;
        double msEach;
    };

    // The built-in image's pace; a slow pedal's; a small image, whose tenths
    // come faster than four a second.
    for (const auto& pace : { Pace { 495, 597, 15.0 }, Pace { 60, 599, 100.0 }, Pace { 20, 30, 15.0 } })
    {
        std::vector<Line> lines;
        double nowMs = 1000.0;
        ProgressReport report (
            [&] (const juce::String& text) {
                // The line is stamped with nowMs at the moment the callback runs, and its percent
                // is the integer that follows "percent=" in the text.
                lines.push_back ({ nowMs, text.fromFirstOccurrenceOf ("percent=", false, false).getIntValue(), text });
            });
        const auto size = (juce::int64) pace.messages * pace.bytesEach;
        report.begin (size, nowMs);

        for (int m = 1; m <= pace.messages; ++m)
        {
            nowMs += pace.msEach;
            report.messageSent ((juce::uint32) m, (juce::uint64) (m * pace.bytesEach), nowMs);
            // Flushing after every message means a line reported for a message carries that
            // message's time.
            report.flush();
        }

        const auto context = juce::String (pace.messages) + " messages, " + juce::String (pace.msEach) + " ms each";
        ASSERT_FALSE (lines.empty()) << context;
        EXPECT_EQ (lines.back().text, "NimboSwUpdater: progress percent=100 bytes=" + juce::String (size)
                                          + " size=" + juce::String (size) + " messages=" + juce::String (pace.messages)
                                          + " left_s=0.0")
            << context;

        std::set<int> tenths;
        // Worked case: 495 × 15 / 10 = 742.5 ms per tenth, which takes the spacing branch; 20 × 15
        // / 10 = 30 ms takes the tenths-only branch.
        const bool tenthsSlowerThanTheInterval = pace.messages * pace.msEach / 10 > ProgressReport::intervalMs;

        for (size_t i = 0; i < lines.size(); ++i)
        {
            if (lines[i].percent % 10 == 0)
                tenths.insert (lines[i].percent);

            if (i == 0)
                continue;

            EXPECT_GE (lines[i].percent, lines[i - 1].percent) << context << ": " << lines[i].text;

            if (tenthsSlowerThanTheInterval)
            {
                EXPECT_GE (lines[i].atMs - lines[i - 1].atMs, ProgressReport::intervalMs)
                    << context << ": " << lines[i].text;
            }
            else
            {
                EXPECT_EQ (lines[i].percent % 10, 0) << context << ": only tenths, " << lines[i].text;
            }
        }

        EXPECT_EQ (tenths, (std::set<int> { 10, 20, 30, 40, 50, 60, 70, 80, 90, 100 })) << context;

        if (tenthsSlowerThanTheInterval)
        {
            // The 0.6 factor allows for gaps longer than the interval while still requiring lines
            // throughout the upload.
            EXPECT_GE ((int) lines.size(), (int) (pace.messages * pace.msEach / ProgressReport::intervalMs * 0.6))
                << context << ": a line about every quarter of a second";
        }
    }
}
