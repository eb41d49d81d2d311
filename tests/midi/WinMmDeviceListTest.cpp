/*
 * Checks WinMmDeviceList, which lists WinMM devices with names read from UTF-16 and numbers
 * repeated names. Its deviceIdOf turns a listed identifier back into a device id through a
 * DeviceAt callback, and must find nothing rather than a device that has since taken another's
 * number or been renamed.
 */
#include "midi/WinMmDeviceList.h"

#include <gtest/gtest.h>

using WinMmDeviceList::Entry;

namespace
{
/** The devices as WinMM has them, counting the questions asked. */
WinMmDeviceList::DeviceAt devicesIn (const std::vector<Entry>& entries, int& questions)
{
    // The callback holds the entries and the counter by reference, so both must outlive every
    // call; each call counts as one question.
    return [&entries, &questions] (unsigned int deviceId) -> std::optional<Entry>
    {
        ++questions;

        for (const auto& entry : entries)
            if (entry.deviceId == deviceId)
                return entry;

        return std::nullopt;
    };
}
} // namespace

TEST (WinMmDeviceList, ListsNamesAsUtf16WithEqualOnesNumberedAndNeverFindsADeviceInAnotherThatTookItsNumber)
{
    // Device 2 could not be read; the pedals are two of one model.
    const auto a = u"\\\\?\\usb#vid_1234&pid_0002#7&1a2b&0&2", b = u"\\\\?\\usb#vid_1234&pid_0002#7&1a2b&0&3";
    // The two pedals have the same name and differ only in their device paths, and there is no
    // device 2.
    const std::vector<Entry> then { { 0, u"P\u00e9dale \u00c5kerman", u"" },
                                    { 1, u"Nimbo Pedal", a },
                                    { 3, u"Nimbo Pedal", b } };
    const auto listed = WinMmDeviceList::listed (then);
    ASSERT_EQ (listed.size(), 3);
    EXPECT_EQ (listed[0].name, juce::String::fromUTF8 (u8"P\u00e9dale \u00c5kerman"));
    // The second of two equal names is numbered "-2"; it is listed third, though its device id is
    // 3.
    EXPECT_EQ (listed[2].name, "Nimbo Pedal-2");
    int questions = 0;
    EXPECT_EQ (WinMmDeviceList::deviceIdOf (listed[2].identifier, devicesIn (then, questions)), 3u);
    EXPECT_EQ (questions, 1) << "only the device the identifier was listed with is asked";

    // Then the first pedal went and the second moved down to its number; or
    // a driver renamed its device.
    const std::vector<Entry> now[] = { { { 0, u"P\u00e9dale \u00c5kerman", u"" }, { 1, u"Nimbo Pedal", b } },
                                       { { 0, u"P\u00e9dale \u00c5kerman", u"" }, { 1, u"Nimbo Pedal", a } } };

    // In now[0] the second pedal has moved down to number 1, so neither identifier may be found:
    // the first has gone, and the second's number is now held by another device.
    EXPECT_FALSE (WinMmDeviceList::deviceIdOf (listed[1].identifier, devicesIn (now[0], questions)).has_value());
    EXPECT_FALSE (WinMmDeviceList::deviceIdOf (listed[2].identifier, devicesIn (now[0], questions)).has_value());
    // Same number and path, but a different name: the identifier no longer matches what the device
    // reports.
    EXPECT_FALSE (WinMmDeviceList::deviceIdOf (WinMmDeviceList::identifierOf ({ 1, u"Nimbo Pedal 2", a }),
                                               devicesIn (now[1], questions))
                      .has_value());
    // A bare name, as JUCE's own identifiers are, is not found.
    EXPECT_FALSE (WinMmDeviceList::deviceIdOf ("Nimbo Pedal", devicesIn (now[1], questions)).has_value())
        << "JUCE's identifier";
    // A number too large for an unsigned int is not found.
    EXPECT_FALSE (
        WinMmDeviceList::deviceIdOf ("winmm:99999999999:Nimbo Pedal:", devicesIn (now[1], questions)).has_value());
}
