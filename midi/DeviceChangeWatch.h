#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

/** Hears Windows say that a device came or went, and calls onChange on the
    message thread (Windows only).

    Windows broadcasts WM_DEVICECHANGE to every top-level window, so the watch
    is a hidden top-level window of the program's own: a message-only window
    would never hear a broadcast. */
class DeviceChangeWatch
{
public:
    explicit DeviceChangeWatch (std::function<void()> onChange);
    ~DeviceChangeWatch();

    /** The hidden window (an HWND); null when none could be made, and then
        nothing is heard. */
    void* getWindowHandle() const noexcept;

private:
    struct Native;

    std::function<void()> onChange;
    std::unique_ptr<Native> native;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceChangeWatch)
};
