#pragma once

/** Why a MIDI output did not take a message. Each asks something different
    of the user: a message that can never fit is not the device's fault, a
    device that stopped reading may need a restart, a port that went away
    needs the cable. */
enum class SendProblem
{
    none,
    tooLarge, ///< the message needs more room than the receiver's whole queue: it can never be taken
    receiverStalled, ///< the receiver took nothing for the stall limit
    refused, ///< the MIDI service refused the message
    portGone, ///< the port or its device went away
    serviceTimedOut, ///< the MIDI service gave up on the message itself after waiting (Windows 11's)
    deviceError ///< the port reported an error that says no more
};
