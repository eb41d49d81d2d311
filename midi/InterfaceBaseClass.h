#pragma once

#include "midi/SendProblem.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

/** A link to a device: a visible component that lets the user choose the
    device, and a change broadcaster that tells listeners after every choice.

    Subclasses implement one transport (MIDI in this program). The upload
    worker sends through sendMessage; the panel asks isReady.

    Only the direction to the device is here: the pedal answers nothing
    during an update. A protocol that reads what a device answers would add
    an input half beside it: an input chosen like the output, and a read of
    the bytes received since the last read, taken from a buffer that the
    input's own thread fills, so that the worker never waits for a byte.
*/
class InterfaceBaseClass : public juce::Component, public juce::ChangeBroadcaster
{
public:
    /** sendMessage results. */
    enum SendResult
    {
        sendOk = 0,
        sendFailed = -1
    };

    ~InterfaceBaseClass() override = default;

    /** Sends one complete message and returns once the device has taken it:
        sendOk, or sendFailed when the device reported that it could not take
        it. With no device open nothing is sent and the result is sendOk. */
    virtual int sendMessage (const juce::uint8* data, int length) = 0;

    /** True when the link can carry an upload (a device is open). Safe to call
        on the upload thread while the message thread uses the link. */
    virtual bool isReady() = 0;

    /** The height this component wants in its parent's layout. */
    virtual int getPreferredHeight() = 0;

    /** Selects the output with this item id, as if the user had chosen it. */
    virtual void selectOutput (int id) = 0;

    /** Whether the component is enabled (itself and its parents), readable on
        any thread: the upload thread asks it before each message, and takes
        the message-manager lock to disable the link only when it is enabled.
        A subclass that overrides enablementChanged must call this class's. */
    bool isEnabledOnAnyThread() const noexcept { return enabledNow.load(); }

    /** When the device took the first bytes of the message that the last
        sendMessage sent, on juce::Time::getMillisecondCounterHiRes's clock;
        0 when it sent nothing. Read by the thread that sent: the next
        message is paced from here, so that the device never gets two
        messages closer together than the pause, however late the sending
        thread ran. */
    double getLastHandOffMs() const noexcept { return lastHandOffMs; }

    /** Why the last sendMessage failed (none when it did not), read by the
        thread that sent. */
    SendProblem getLastSendProblem() const noexcept { return lastSendProblem; }

protected:
    void enablementChanged() override { enabledNow = isEnabled(); }

    void setLastHandOffMs (double ms) noexcept { lastHandOffMs = ms; }
    void setLastSendProblem (SendProblem problem) noexcept { lastSendProblem = problem; }

private:
    std::atomic<bool> enabledNow { true };
    double lastHandOffMs = 0.0;
    SendProblem lastSendProblem = SendProblem::none;
};
